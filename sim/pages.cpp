/*
 * Builds GPS system data pages from the simulated orbits and keeps page bodies in a map.
 * fill_almanac writes its bodies through PageStore::put, and almanac_complete reads some of those
 * bytes back at fixed offsets, so the two must change together. ephemeris_body only returns its
 * bytes and leaves storing them to the caller.
 */
#include "sim/pages.h"

#include <cmath>

namespace fd::sim {

const PageKind* page_kind(uint8_t type) {
  for (const PageKind& k : kPageKinds)
    if (k.type == type) return &k;
  return nullptr;
}

// An unknown type gets SV 0 like a shared page. put and get both build their key here, so (3, 7)
// and (3, 0) reach the same health page.
uint8_t PageStore::key_sv(uint8_t type, uint8_t sv) {
  const PageKind* k = page_kind(type);
  return k && k->per_sv ? sv : 0;
}

void PageStore::put(uint8_t type, uint8_t sv, Bytes body) { pages_[{type, key_sv(type, sv)}] = std::move(body); }

// The pointer refers to the body inside the map: clear() invalidates it, and a put() under the
// same key changes what it shows.
const Bytes* PageStore::get(uint8_t type, uint8_t sv) const {
  auto it = pages_.find({type, key_sv(type, sv)});
  return it == pages_.end() ? nullptr : &it->second;
}

bool PageStore::almanac_complete() const {
  const Bytes* health = get(kPageHealth, 0);
  if (!health || !get(kPageIonosphere, 0) || !get(kPageUtc, 0)) return false;
  Reader h(*health);
  uint8_t ref = h.u8(34);
  int16_t week = h.i16(35);
  for (int sv = 1; sv <= kSvCount; ++sv) {
    // Byte n of the health page belongs to SV n, since byte 0 holds the week's low byte. A nonzero
    // value excuses that SV from needing an almanac page.
    if (h.u8(sv) != 0) continue;
    const Bytes* alm = get(kPageAlmanac, static_cast<uint8_t>(sv));
    if (!alm) return false;
    Reader a(*alm);
    if (a.u8(0) != ref || a.i16(64) != week || a.f32(58) < 0) return false;
  }
  return true;
}

void fill_almanac(PageStore& store, const Sky& sky, int week, int utc_offset) {
  const double rate = std::sqrt(3.986005e14);
  for (int sv = 1; sv <= kSvCount; ++sv) {
    const Orbit& o = sky.orbit(sv);
    double n = rate / std::pow(o.axis, 1.5);
    Writer w;
    w.u8(kToaUnits).u8(0);                    // reference byte, health
    w.f32(static_cast<float>(kToa)).f32(0.0f);  // t_oa, eccentricity
    // The almanac carries inclination as an offset from 0.3 semicircles; the ephemeris carries the
    // whole angle.
    w.f32(static_cast<float>(o.inclination - 0.3 * kPi)).f32(static_cast<float>(o.raan_rate));
    w.f32(static_cast<float>(std::sqrt(o.axis))).f32(static_cast<float>(o.raan0));
    w.f32(0.0f).f32(static_cast<float>(o.m0));                  // argument of perigee, mean anomaly
    w.f32(0.0f).f32(0.0f);                                      // clock terms
    w.f32(static_cast<float>(o.axis)).f32(static_cast<float>(n));
    w.f32(static_cast<float>(o.raan0)).f32(static_cast<float>(o.raan_rate - 7.2921151467e-5));
    w.f32(static_cast<float>(kToa - 5400.0));                   // time of collection
    w.i16(static_cast<int16_t>(week)).i16(static_cast<int16_t>(week));
    store.put(kPageAlmanac, static_cast<uint8_t>(sv), w.take());
  }
  Writer h;
  h.u8(static_cast<uint8_t>(week)).zeros(kSvCount).u8(0).u8(kToaUnits).i16(static_cast<int16_t>(week));
  store.put(kPageHealth, 0, h.take());
  Writer ion;
  ion.zeros(8);
  for (float v : {1.1176e-8f, 7.4506e-9f, -5.9605e-8f, -5.9605e-8f, 90112.0f, 16384.0f, -196608.0f, -65536.0f})
    ion.f32(v);
  store.put(kPageIonosphere, 0, ion.take());
  Writer u;
  u.u32(0).zeros(9).f64(-9.313e-10).f32(-1.2e-14f).i16(static_cast<int16_t>(utc_offset));
  u.f32(static_cast<float>(kToa)).i16(static_cast<int16_t>(week)).i16(static_cast<int16_t>(week - 100));
  u.i16(7).i16(static_cast<int16_t>(utc_offset));
  store.put(kPageUtc, 0, u.take());
}

Bytes ephemeris_body(const Sky& sky, int sv, int week, double toe) {
  const Orbit& o = sky.orbit(sv);
  double n = std::sqrt(3.986005e14) / std::pow(o.axis, 1.5);
  auto f = [](double v) { return static_cast<float>(v); };
  Writer w;
  w.u8(static_cast<uint8_t>(sv)).f32(f(toe - 600)).i16(static_cast<int16_t>(week));
  // IODC here and IODE below both number the two-hour slot of toe: 14400 s gives 2 in each. Times
  // within a week reach at most 83, so both fields hold them.
  w.u8(1).u8(0).u8(0).u8(0).i16(static_cast<int16_t>(toe / 7200) & 0x3FF);  // code, L2, accuracy, health, IODC
  w.f32(0).f32(f(toe)).f32(0).f32(0).f32(0).f32(2.0f);                      // tGD, toc, af2, af1, af0, accuracy
  w.u8(static_cast<uint8_t>(toe / 7200)).u8(0);                              // IODE, fit interval
  // The orbit's m0 holds at kToa, so the mean anomaly is carried forward to toe at n radians per
  // second, without wrapping to one turn.
  w.f32(0).f32(0).f64(o.m0 + n * (toe - kToa)).f32(0).f64(0.0).f32(0);       // Crs, dn, M0, Cuc, e, Cus
  w.f64(std::sqrt(o.axis)).f32(f(toe)).f32(0).f64(o.raan0).f32(0);         // sqrt A, toe, Cic, OMEGA0, Cis
  w.f64(o.inclination).f32(0).f64(0.0).f32(f(o.raan_rate)).f32(0);         // i0, Crc, omega, OMEGADOT, IDOT
  w.f64(o.axis).f64(n).f64(1.0).f64(o.raan0).f64(o.raan_rate - 7.2921151467e-5);
  return w.take();
}

}  // namespace fd::sim
