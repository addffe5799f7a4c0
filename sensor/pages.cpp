// System data pages: the byte order of the five page bodies and the test that
// decides whether the stored almanac is complete.
#include <cstring>

#include "sensor/codecs.h"
#include "sensor/field_order.h"
#include "sensor/init_data.h"
#include "sensor/wire.h"

namespace {

// Body layouts; offsets from the start of the body.
constexpr FieldRun kAlmanacFields[] = {floats(2, 15), shorts(62, 2)};
constexpr FieldRun kHealthFields[] = {shorts(35)};
constexpr FieldRun kIonosphereFields[] = {floats(8, 8)};
constexpr FieldRun kUtcFields[] = {
    longs(0), doubles(13), floats(21), shorts(25), floats(27), shorts(31, 4),
};
// Gaps between runs are single bytes that need no reordering: floats(13, 6) ends at 13 + 6 * 4 =
// 37, and b37 and b38 fill the space up to floats(39, 2).
constexpr FieldRun kEphemerisFields[] = {
    floats(1),      shorts(5),   shorts(11), floats(13, 6), floats(39, 2),
    doubles(47),    floats(55),  doubles(59), floats(67),   doubles(71),
    floats(79, 2),  doubles(87), floats(95), doubles(99),   floats(107),
    doubles(111),   floats(119, 2), doubles(127, 5),
};

// Equality can hold because each body ends in a multi-byte field; here shorts(62, 2) ends at 62 +
// 2 * 2 = 66.
static_assert(layout_extent(kAlmanacFields) == sizeof(AlmanacPage));
static_assert(layout_extent(kHealthFields) == sizeof(HealthPage));
static_assert(layout_extent(kIonosphereFields) == sizeof(IonospherePage));
static_assert(layout_extent(kUtcFields) == sizeof(UtcPage));
static_assert(layout_extent(kEphemerisFields) == sizeof(EphemerisPage));

// Multi-byte fields of a stored page body: host order, except in edition
// 1.06, which stores its pages as they travel on the line.
int16_t stored_short(const uint8_t* p) {
  uint16_t v;
  // Copied rather than read through a cast pointer, since packed fields can sit at odd addresses.
  std::memcpy(&v, p, 2);
  if constexpr (fd::kEdition106) v = gps_order16(v);
  return static_cast<int16_t>(v);
}
float stored_float(const uint8_t* p) {
  float v;
  if constexpr (fd::kEdition106) {
    gps_order4(&v, p);
  } else {
    std::memcpy(&v, p, 4);
  }
  return v;
}

}  // namespace

void page_order_almanac(uint8_t* body) { gps_order_fields(body, kAlmanacFields); }
void page_order_health(uint8_t* body) { gps_order_fields(body, kHealthFields); }
void page_order_ionosphere(uint8_t* body) { gps_order_fields(body, kIonosphereFields); }
void page_order_utc(uint8_t* body) { gps_order_fields(body, kUtcFields); }
void page_order_ephemeris(uint8_t* body) { gps_order_fields(body, kEphemerisFields); }

// Returns nullptr for a type without a layout, so callers must test the result before calling it.
PageOrder page_order_for(int type) {
  switch (type) {
    case PAGE_ALMANAC: return page_order_almanac;
    case PAGE_HEALTH: return page_order_health;
    case PAGE_IONOSPHERE: return page_order_ionosphere;
    case PAGE_UTC: return page_order_utc;
    case PAGE_EPHEMERIS: return page_order_ephemeris;
    default: return nullptr;
  }
}

// Returns 1 only if the health, ionosphere and UTC pages are valid and each slot marked healthy
// passes all the almanac checks; the first failure returns 0. If no slot is healthy, no almanac is
// examined and the result is 1.
int16_t gps_almanac_complete(const GpsInitData* init) {
  if (init == nullptr) return 0;
  if (!init->health_valid || !init->ionosphere_valid || !init->utc_valid) return 0;

  // Stored pages keep their 4-byte header, so the week at body offset 35 is byte 39 of the page.
  const uint8_t* health = init->health_page + kPageHeaderSize;
  const uint8_t reference = health[offsetof(HealthPage, reference)];
  const int16_t week = stored_short(health + offsetof(HealthPage, week));
  const uint32_t mask = init->almanac_mask;

  for (int i = 0; i < kInitAlmanacSlots; ++i) {
    if (health[offsetof(HealthPage, sv_health) + i] != 0) continue;  // unhealthy: not examined
    // Bit i stands for SV i + 1, so SV 5 is tested with 0x10. The test comes before the slot's
    // page is read.
    if ((mask & (uint32_t{1} << i)) == 0) return 0;
    const uint8_t* almanac = init->almanac_pages[i] + kPageHeaderSize;
    if (almanac[offsetof(AlmanacPage, reference)] != reference) return 0;
    if (stored_short(almanac + offsetof(AlmanacPage, week)) != week) return 0;
    // Zero passes; only a value below zero makes the almanac incomplete.
    if (stored_float(almanac + offsetof(AlmanacPage, f58)) < 0.0f) return 0;
  }
  return 1;
}
