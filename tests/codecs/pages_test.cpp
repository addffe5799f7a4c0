// System data pages: the byte order of each body and the completeness test
// of the stored almanac.
#include <gtest/gtest.h>

#include <functional>

#include "codec_test_util.h"
#include "sensor/codecs.h"
#include "sensor/init_data.h"
#include "sensor/records.h"

using namespace codec_test;

namespace {

// One page type with its body length, header excluded, and the multi-byte fields whose bytes must
// be swapped.
struct PageRow {
  const char* legend;
  int type;
  size_t body;
  // Each entry is a width letter and a body offset: s is 2 bytes, l and f are 4, d is 8. In the
  // almanac row f58 ends where s62 starts, and s64 ends at 66, the body length.
  const char* conversions;
};

const PageRow kPages[] = {
    {"almanac", PAGE_ALMANAC, 66, "f2 f6 f10 f14 f18 f22 f26 f30 f34 f38 f42 f46 f50 f54 f58 s62 s64"},
    {"health", PAGE_HEALTH, 37, "s35"},
    {"ionosphere", PAGE_IONOSPHERE, 40, "f8 f12 f16 f20 f24 f28 f32 f36"},
    {"UTC", PAGE_UTC, 39, "l0 d13 f21 s25 f27 s31 s33 s35 s37"},
    {"ephemeris", PAGE_EPHEMERIS, 167,
     "f1 s5 s11 f13 f17 f21 f25 f29 f33 f39 f43 d47 f55 d59 f67 d71 f79 f83 d87 f95 d99 f107 d111 "
     "f119 f123 d127 d135 d143 d151 d159"},
};

class Pages : public LibraryTest {};

TEST_F(Pages, EachBodyConvertsItsFieldsAndIsItsOwnInverse) {
  for (const PageRow& row : kPages) {
    SCOPED_TRACE(row.legend);
    EXPECT_EQ(page_body_length(row.type), static_cast<int>(row.body));
    const PageOrder order = page_order_for(row.type);
    ASSERT_NE(order, nullptr);
    const Bytes wire = pattern(row.body);
    Bytes body = wire;
    // A guard byte after the body shows whether the conversion, which works in place and takes no
    // length, runs too far.
    body.push_back(0xEE);
    order(body.data());
    EXPECT_EQ(Bytes(body.begin(), body.end() - 1), reversed(wire, fields(row.conversions)));
    EXPECT_EQ(body.back(), 0xEE) << "converted past the body";
    // Reversing the bytes of a field twice restores it, so one routine serves both directions and
    // a second pass must give back the wire bytes.
    order(body.data());
    EXPECT_EQ(Bytes(body.begin(), body.end() - 1), wire);
  }
  // Types without a conversion yield a null pointer, so a caller has to check before calling
  // through it.
  EXPECT_EQ(page_order_for(1), nullptr);
  EXPECT_EQ(page_order_for(7), nullptr);
}

// ---- completeness -------------------------------------------------------------

// Stores a stored-page field the way this edition keeps pages: host order,
// wire order in edition 1.06.
void store(uint8_t* at, const void* value, size_t width) {
  const auto* v = static_cast<const uint8_t*>(value);
  // Week 0x0312 lies in little-endian memory as 12 03; edition 1.06 gets it reversed, as 03 12.
  for (size_t i = 0; i < width; ++i) at[i] = fd::kEdition106 ? v[width - 1 - i] : v[i];
}
void store_short(uint8_t* at, int16_t v) { store(at, &v, 2); }
void store_float(uint8_t* at, float v) { store(at, &v, 4); }

constexpr int16_t kWeek = 0x0312;
constexpr uint8_t kReference = 0x90;

uint8_t* health_body(GpsInitData& d) { return d.health_page + kPageHeaderSize; }
// SV numbers start at 1 while the page array starts at 0. Skipping the header makes the offsets
// below the same body offsets as in kPages.
uint8_t* almanac_body(GpsInitData& d, int sv) { return d.almanac_pages[sv - 1] + kPageHeaderSize; }

// Fills just the fields the completeness test depends on and marks the page as present: SV 7 sets
// mask bit 6. Calling it again for the same SV overwrites the fields and leaves the bit set.
void set_almanac(GpsInitData& d, int sv, uint8_t reference, int16_t week, float f58) {
  uint8_t* body = almanac_body(d, sv);
  body[0] = reference;
  store_short(body + 64, week);
  store_float(body + 58, f58);
  d.almanac_mask |= uint32_t{1} << (sv - 1);
}

// Flags set, every SV unhealthy, no almanac page: complete.
GpsInitData base_record() {
  GpsInitData d;
  std::memset(&d, 0, sizeof d);
  d.health_valid = d.ionosphere_valid = d.utc_valid = 1;
  uint8_t* health = health_body(d);
  // Health bytes for SVs 1 to 32 sit at body offsets 1 to 32, and nonzero means unhealthy.
  for (int i = 0; i < 32; ++i) health[1 + i] = 1;
  // The reference byte and week here are what the page of each healthy SV has to match.
  health[34] = kReference;
  store_short(health + 35, kWeek);
  return d;
}

// SVs 1 and 7 healthy with current pages.
GpsInitData two_healthy() {
  GpsInitData d = base_record();
  for (int sv : {1, 7}) {
    // The SV number is itself the offset, because byte 0 of the body is not a health byte.
    health_body(d)[sv] = 0;
    set_almanac(d, sv, kReference, kWeek, 0.25f);
  }
  return d;
}

// Each row changes one thing in a record that is otherwise complete, so a result of 0 points to
// that one condition. The rows with result 1 mark the limits: zero at offset 58 still passes, and
// SV 12's stale page is ignored because its health byte stays 1.
TEST_F(Pages, AlmanacCompleteness) {
  using Change = std::function<void(GpsInitData&)>;
  const struct {
    const char* legend;
    std::function<GpsInitData()> make;
    Change change;
    int16_t expected;
  } rows[] = {
      {"all unhealthy, mask 0", base_record, [](GpsInitData&) {}, 1},
      {"health page not valid", base_record, [](GpsInitData& d) { d.health_valid = 0; }, 0},
      {"ionosphere page not valid", base_record, [](GpsInitData& d) { d.ionosphere_valid = 0; }, 0},
      {"UTC page not valid", base_record, [](GpsInitData& d) { d.utc_valid = 0; }, 0},
      {"two healthy SVs with current pages", two_healthy, [](GpsInitData&) {}, 1},
      {"healthy SV without its page", two_healthy, [](GpsInitData& d) { d.almanac_mask &= ~(uint32_t{1} << 6); }, 0},
      {"page one week older", two_healthy, [](GpsInitData& d) { set_almanac(d, 7, kReference, kWeek - 1, 0.25f); }, 0},
      {"other reference byte", two_healthy, [](GpsInitData& d) { set_almanac(d, 1, kReference + 1, kWeek, 0.25f); }, 0},
      {"negative float at 58", two_healthy, [](GpsInitData& d) { set_almanac(d, 1, kReference, kWeek, -0.5f); }, 0},
      {"zero float at 58", two_healthy, [](GpsInitData& d) { set_almanac(d, 1, kReference, kWeek, 0.0f); }, 1},
      {"unhealthy SV with a stale page is not examined", two_healthy,
       [](GpsInitData& d) { set_almanac(d, 12, 0, kWeek - 9, -1.0f); }, 1},
      {"SV 32 healthy without a page", two_healthy, [](GpsInitData& d) { health_body(d)[32] = 0; }, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.legend);
    // A fresh record for each row keeps one row's change out of the next.
    GpsInitData d = row.make();
    row.change(d);
    EXPECT_EQ(gps_almanac_complete(&d), row.expected);
  }
  EXPECT_EQ(gps_almanac_complete(nullptr), 0);
}

}  // namespace
