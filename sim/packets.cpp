// The packets the sensor builds from its state, in wire layout.
#include <algorithm>
#include <cmath>

#include "sim/sensor.h"

namespace fd::sim {
namespace {

constexpr float kClockRate = 123.25f;  // clock bias drift, metres per second

uint8_t sv_byte(int sv) { return static_cast<uint8_t>(sv); }

}  // namespace

// Bit 0 of the timing option byte asks for UTC stamps; until the I/O
// options say so the sensor stamps GPS time, as it does after a power-up.
double Sensor::stamp(double gps_tof) const {
  if (!(io_[2] & kIoTimingUtc)) return gps_tof;
  double t = gps_tof - c_.utc_offset_s;
  return t < 0 ? t + static_cast<double>(kWeekSeconds) : t;
}

Packet Sensor::position_lla(double tof) const {
  Geodetic g = reported();
  double bias = -19000.0 + kClockRate * static_cast<double>(now_ / 1000 % 300);
  return {0x84, Writer().f64(g.lat).f64(g.lon).f64(g.alt).f64(bias).f32(static_cast<float>(stamp(tof))).take()};
}

Packet Sensor::position_xyz(double tof) const {
  Packet lla = position_lla(tof);
  Reader r(lla.data);
  auto x = to_ecef({r.f64(0), r.f64(8), r.f64(16)});
  return {0x83, Writer().f64(x[0]).f64(x[1]).f64(x[2]).f64(r.f64(24)).f32(r.f32(32)).take()};
}

Packet Sensor::velocity(double tof) const {
  auto [e, n, u] = reported_velocity();
  Writer w;
  w.f32(static_cast<float>(e)).f32(static_cast<float>(n)).f32(static_cast<float>(u)).f32(kClockRate).f32(static_cast<float>(stamp(tof)));
  return {0x56, w.take()};
}

// Before the first fix the DOPs are zero: the monitor shows that as an old fix.
Packet Sensor::selection() const {
  std::vector<SvView> u = has_fix() ? used() : std::vector<SvView>{};
  Dops d = Sky::dops(u);
  Writer w;
  if (c_.edition == 106) {
    // Mode (dimension in bits 0-2, manual in bit 4), four SVs, four DOPs.
    w.u8(0x04);
    for (size_t i = 0; i < 4; ++i) w.u8(i < u.size() ? sv_byte(u[i].sv) : 0);
    w.f32(d.pdop).f32(d.hdop).f32(d.vdop).f32(d.tdop);
    return {0x44, w.take()};
  }
  w.u8(static_cast<uint8_t>(0x04 | (u.size() << 4)));
  w.f32(d.pdop).f32(d.hdop).f32(d.vdop).f32(d.tdop);
  for (const SvView& v : u) w.u8(sv_byte(v.sv));
  return {0x6D, w.take()};
}

Packet Sensor::health() const {
  uint8_t code = has_fix() ? 0 : known(time_since_) ? 8 : 1;  // doing fixes, no usable SV, no time yet
  if (timing() && has_fix() && surveyed()) code = 0xBB;  // fixes of time alone
  return {0x46, {code, 0x00}};
}

Packet Sensor::machine_status() const {
  uint8_t flags = 0;
  if (!known(time_since_)) flags |= 0x02;
  if (!pages_.almanac_complete()) flags |= 0x08;
  return {0x4B, {0x5A, flags, static_cast<uint8_t>(c_.edition == 106 ? 0x00 : 0x01)}};
}

// Without time the sensor reports a negative time of week.
Packet Sensor::gps_time() const {
  if (!known(time_since_)) return {0x41, Writer().f32(-1.0f).i16(0).f32(0.0f).take()};
  return {0x41, Writer().f32(static_cast<float>(tow())).i16(static_cast<int16_t>(week()))
                    .f32(static_cast<float>(c_.utc_offset_s)).take()};
}

Packet Sensor::extended_fix(double tof) const {
  Packet lla = position_lla(tof), vel = velocity(tof);
  Reader p(lla.data), v(vel.data);
  std::vector<SvView> u = has_fix() ? used() : std::vector<SvView>{};
  auto vel16 = [](float mps) { return static_cast<int16_t>(std::clamp(mps / 0.005f, -32768.0f, 32767.0f)); };
  auto semi = [](double rad) { return static_cast<uint32_t>(static_cast<int64_t>(std::llround(rad / kPi * 2147483648.0))); };
  Writer w;
  w.u8(0x20).u8(0).i16(vel16(v.f32(0))).i16(vel16(v.f32(4))).i16(vel16(v.f32(8)));
  w.u32(static_cast<uint32_t>(tof * 1000.0)).u32(semi(p.f64(0))).u32(semi(p.f64(8)));
  w.i32(static_cast<int32_t>(std::llround(p.f64(16) * 1000.0)));
  // Velocity scale, reserved, datum, fix flags (1 = no fix), SVs used, UTC offset.
  w.u8(0).u8(0).u8(0).u8(has_fix() ? 0 : 1).u8(static_cast<uint8_t>(u.size())).u8(static_cast<uint8_t>(c_.utc_offset_s));
  w.i16(static_cast<int16_t>(week()));
  for (size_t i = 0; i < 8; ++i) {
    w.u8(i < u.size() ? sv_byte(u[i].sv) : 0);
    w.u8(static_cast<uint8_t>(i < u.size() ? static_cast<int>(tof / 7200) & 0xFF : 0));
  }
  w.zeros(8);
  return {0x8F, w.take()};
}

Packet Sensor::levels() const {
  std::vector<SvView> v = view();
  Writer w;
  w.u8(static_cast<uint8_t>(v.size()));
  for (const SvView& s : v) w.u8(sv_byte(s.sv)).f32(s.level);
  return {0x47, w.take()};
}

Packet Sensor::tracking(int sv) const {
  std::vector<SvView> v = view();
  auto it = std::find_if(v.begin(), v.end(), [&](const SvView& s) { return s.sv == sv; });
  bool tracked = it != v.end();
  SvView s = tracked ? *it : SvView{sv, 0, 0, 0};
  uint8_t channel = static_cast<uint8_t>(tracked ? (it - v.begin()) << 3 : 0);
  Writer w;
  w.u8(sv_byte(sv)).u8(channel).u8(tracked ? 1 : 0).u8(tracked && has_fix() ? 1 : 0);
  w.f32(s.level).f32(static_cast<float>(std::floor(tow()))).f32(static_cast<float>(s.elevation));
  w.f32(static_cast<float>(s.azimuth));
  // Old measurement, integer millisecond, bad data, data collection flags.
  w.u8(tracked ? 0 : 1).u8(0).u8(0).u8(1);
  return {0x5C, w.take()};
}

Packet Sensor::raw_measurement(const SvView& v) const {
  double doppler = 3500.0 * std::cos(v.elevation) * std::cos(v.azimuth);
  Writer w;
  w.u8(sv_byte(v.sv)).f32(2000.0f).f32(v.level).f32(static_cast<float>(std::fmod(tow() * 1000.0 + v.sv * 37.0, 1023.0)));
  w.f32(static_cast<float>(doppler)).f64(tow());
  return {0x5A, w.take()};
}

Packet Sensor::ephemeris_status(int sv) const {
  std::vector<SvView> v = view();
  bool have = has_fix() && std::any_of(v.begin(), v.end(), [&](const SvView& s) { return s.sv == sv; });
  double toe = std::floor(tow() / 7200.0) * 7200.0;
  Writer w;
  w.u8(sv_byte(sv)).f32(have ? static_cast<float>(toe - 600) : 0.0f).u8(0);
  w.u8(have ? static_cast<uint8_t>(static_cast<int>(toe / 7200) & 0xFF) : 0).f32(have ? static_cast<float>(toe) : 0.0f);
  w.u8(0).f32(have ? 2.0f : 0.0f);
  return {0x5B, w.take()};
}

}  // namespace fd::sim
