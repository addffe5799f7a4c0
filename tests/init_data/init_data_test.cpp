// The initialization data record: clearing its flags, the summary texts, and
// capturing the last position and time from the library's latest copies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/host/console.h"
#include "sensor/init_data.h"
#include "sensor/library.h"
#include "tests/startup/startup_support.h"
#include "tests/support/sensor_frames.h"

namespace {

// Exercises the record with raw bytes, hand-set fields and packets fed to the library. The summary
// cases fill a zeroed record and compare the whole printed text, so the order of lines counts as
// well. The capture cases open and wake the library, feed it encoded position and time packets,
// then look at what gps_capture_init_data changed in a record that already held older values.
// Position comes first there: without one, a received time leaves the record as it was.
std::string summary(const GpsInitData* init) {
  Capture out;
  gps_print_init_summary_to(out.file(), init);
  return out.text();
}

// The table wraps this in std::string because two plain character pointers cannot be joined with
// +.
constexpr const char* kHeading = "The following items are valid in the initialization data field:\n";

TEST(InitData, ClearTouchesOnlyTheValidityBlock) {
  GpsInitData init;
  // A non-zero fill makes both mistakes visible: a byte left uncleared inside the block and a byte
  // cleared outside it.
  std::memset(&init, 0xA5, sizeof init);
  gps_clear_init_flags(&init);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&init);
  for (size_t i = 0; i < sizeof init; ++i) {
    // Both ends are included, nine bytes in all; a change to the record's layout before or within
    // the block has to be matched here.
    const bool in_block = i >= 2472 && i <= 2480;
    ASSERT_EQ(bytes[i], in_block ? 0x00 : 0xA5) << "offset " << i;
  }
  gps_clear_init_flags(nullptr);  // accepted, does nothing
}

TEST(InitData, SummaryTexts) {
  pc_console_set_utf8(false);
  struct Case {
    const char* legend;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*fill)(GpsInitData&);
    std::string text;
  };
  // Bit n of the mask stands for SV n + 1: 5 has bits 0 and 2 set and prints 01 03, while
  // 0x80000000 has only bit 31 and prints 32. Numbers go sixteen to a row, each followed by a
  // blank, even the last.
  const Case cases[] = {
      {"nothing valid", [](GpsInitData&) {}, std::string(kHeading) + "No SV Almanac Pages are available.\n"},
      {"mask 5", [](GpsInitData& d) { d.almanac_mask = 5; },
       std::string(kHeading) + "The Following SV Almanac Pages are available: (00000005)\n01 03 \n"},
      {"all 32", [](GpsInitData& d) { d.almanac_mask = 0xFFFFFFFF; },
       std::string(kHeading) + "The Following SV Almanac Pages are available: (FFFFFFFF)\n" +
           "01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 \n" +
           "17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 \n"},
      {"SV 32 only", [](GpsInitData& d) { d.almanac_mask = 0x80000000; },
       std::string(kHeading) + "The Following SV Almanac Pages are available: (80000000)\n32 \n"},
      {"every flag, in order",
       [](GpsInitData& d) {
         d.health_valid = d.ionosphere_valid = d.utc_valid = d.position_valid = d.time_valid = 1;
         // Any of the tested non-zero values counts as set: 7 here and 1 in the next case print
         // the same line.
         d.offset_valid = 7;
       },
       std::string(kHeading) + "No SV Almanac Pages are available.\n" +
           "The Almanac Health Page is Available.\n" + "The Almanac Ionosphere Page is Available.\n" +
           "The Almanac UTC Page is Available.\n" + "The last known position is stored.\n" +
           "The last known GPS time is stored.\n" +
           "The application has stored a local time zone offset\n"},
      {"cleared, offset kept",
       [](GpsInitData& d) {
         d.almanac_mask = 0x1234;
         d.health_valid = d.time_valid = 1;
         d.offset_valid = 1;
         // Clearing resets the mask and the validity flags but leaves offset_valid alone, so the
         // time zone line survives.
         gps_clear_init_flags(&d);
       },
       std::string(kHeading) + "No SV Almanac Pages are available.\n" +
           "The application has stored a local time zone offset\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    GpsInitData init{};
    c.fill(init);
    EXPECT_EQ(summary(&init), c.text);
  }
  // A null record gets one line of its own, without the heading.
  EXPECT_EQ(summary(nullptr), "No initialization data space was provided, none will be saved.\n");
}

// ---- capture -------------------------------------------------------------------

using fdtest::feed;
using fdtest::frame;
using fdtest::put_be;

// The argument types set the encoding: four doubles, then a float, so the f on the last value must
// stay.
void receive_position(double lat, double lon, double alt) {
  std::vector<uint8_t> d;
  put_be(d, lat);
  put_be(d, lon);
  put_be(d, alt);
  put_be(d, 0.0);
  put_be(d, 1000.0f);
  feed(frame(0x84, d));
}

void receive_time(float tow, int16_t week, float utc) {
  std::vector<uint8_t> d;
  put_be(d, tow);
  put_be(d, week);
  put_be(d, utc);
  feed(frame(0x41, d));
}

// Each test starts with an open, awake library and a record seeded with values that differ from
// those the tests feed, so a kept value can be told from a captured one.
class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gps_sleep();
    // A fatal failure in SetUp keeps the test body from running.
    ASSERT_EQ(gps_open(), 0);
    ASSERT_EQ(gps_wake(), 0);
    // What an earlier run left in the record.
    init.last_latitude = 0.25f;
    init.last_longitude = 0.75f;
    init.last_altitude = 10.0f;
    init.last_gps_time = GpsTimeRecord{5.0f, 1000, 11.0f};
    init.position_valid = 1;
    init.time_valid = 1;
    // Copied after all the seeding, so that a byte comparison shows whether a capture touched
    // anything.
    earlier = init;
  }
  void TearDown() override { gps_sleep(); }
  GpsInitData init{};
  GpsInitData earlier{};
};

TEST_F(CaptureTest, NothingReceivedKeepsTheEarlierValues) {
  EXPECT_EQ(gps_capture_init_data(&init), GPS_ERR_NO_DATA);
  EXPECT_EQ(std::memcmp(&init, &earlier, sizeof init), 0);
}

TEST_F(CaptureTest, TimeWithoutPositionIsNotTaken) {
  receive_time(7.0f, 2000, 18.0f);
  EXPECT_EQ(gps_capture_init_data(&init), GPS_ERR_NO_DATA);
  EXPECT_EQ(std::memcmp(&init, &earlier, sizeof init), 0);
}

// The error does not mean the record is unchanged: a position alone is stored and marked valid,
// and only the time part is left as it was.
TEST_F(CaptureTest, PositionWithoutTime) {
  init.time_valid = 0;
  receive_position(0.6, -1.5, 250.25);
  EXPECT_EQ(gps_capture_init_data(&init), GPS_ERR_NO_DATA);
  // The value fed was a double and comes back rounded to float, hence 0.6f. The unary plus passes
  // a temporary, as EXPECT_EQ would otherwise bind a reference to the record's field.
  EXPECT_EQ(+init.last_latitude, 0.6f);
  EXPECT_EQ(+init.last_longitude, -1.5f);
  EXPECT_EQ(+init.last_altitude, 250.25f);
  EXPECT_EQ(+init.position_valid, 1);
  EXPECT_EQ(+init.time_valid, 0);
  EXPECT_EQ(+init.last_gps_time.week, 1000);  // untouched
}

TEST_F(CaptureTest, PositionAndTime) {
  receive_position(0.6, -1.5, 250.25);
  receive_time(345600.5f, 2317, 18.0f);
  // Dropping the seeded flags proves that the capture itself sets them.
  init.position_valid = 0;
  init.time_valid = 0;
  EXPECT_EQ(gps_capture_init_data(&init), 0);
  EXPECT_EQ(+init.position_valid, 1);
  EXPECT_EQ(+init.time_valid, 1);
  EXPECT_EQ(+init.last_gps_time.time_of_week, 345600.5f);
  EXPECT_EQ(+init.last_gps_time.week, 2317);
  EXPECT_EQ(+init.last_gps_time.utc_offset, 18.0f);
  EXPECT_EQ(+init.last_altitude, 250.25f);
}

// Runs without the fixture, so the null check needs no open library, and its code is distinct from
// the one for missing data.
TEST(InitDataNull, CaptureRefusesNull) { EXPECT_EQ(gps_capture_init_data(nullptr), GPS_ERR_NULL_RESULT); }

}  // namespace
