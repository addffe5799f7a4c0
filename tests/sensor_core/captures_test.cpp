// Real receiver captures through the receive path: every frame counted,
// positions and velocities from the latest-data slots plausible.
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sensor/records.h"
#include "tests/sensor_core/fake_comm.h"

namespace {

std::vector<uint8_t> load(const std::string& name) {
  std::ifstream in(std::string(FIXDESK_SOURCE_DIR "/tests/data/captures/") + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Frame ends on the line: a DLE ETX whose DLE is not a stuffed data byte.
uint32_t frame_ends(const std::vector<uint8_t>& bytes) {
  uint32_t ends = 0;
  bool dle = false;
  for (uint8_t b : bytes) {
    if (dle && b == 0x03) ++ends;
    dle = !dle && b == 0x10;
  }
  return ends;
}

constexpr double kDeg = 180.0 / M_PI;

class CapturesTest : public CoreTest {};

TEST_F(CapturesTest, EveryCaptureIsCountedFrameByFrame) {
  for (const char* name : {"field-moving-lla.bin", "field-static-3d.bin", "field-static.bin",
                           "field-2d-xyz.bin", "timing-a.bin", "timing-b.bin"}) {
    SCOPED_TRACE(name);
    SetUp();
    const auto bytes = load(name);
    ASSERT_FALSE(bytes.empty());
    feed(bytes);
    EXPECT_EQ(gps_packet_count(), frame_ends(bytes));
    EXPECT_GT(gps_packet_count(), 50u);
  }
}

TEST_F(CapturesTest, MovingReceiverGivesPlausiblePositionAndVelocity) {
  uint16_t positions = 0, velocities = 0;
  ASSERT_EQ(gps_hook_position(&positions), 0);
  ASSERT_EQ(gps_hook_velocity(&velocities), 0);
  feed(load("field-moving-lla.bin"));
  EXPECT_GE(positions, 39);
  EXPECT_GE(velocities, 40);

  PositionRecord position{};
  ASSERT_EQ(latest(ITEM_POSITION_LLA, position), 0);
  EXPECT_NEAR(position.latitude * kDeg, 20.6, 0.5);
  EXPECT_NEAR(position.longitude * kDeg, -87.1, 0.5);
  EXPECT_GT(+position.altitude, -100.0);
  EXPECT_LT(+position.altitude, 1000.0);
  EXPECT_GE(+position.time_of_fix, 0.0f);
  EXPECT_LT(+position.time_of_fix, 604800.0f);

  VelocityRecord velocity{};
  ASSERT_EQ(latest(ITEM_VELOCITY, velocity), 0);
  EXPECT_LT(std::hypot(velocity.east, velocity.north), 100.0f);
  EXPECT_NEAR(velocity.time_of_fix, position.time_of_fix, 5.0f);

  GpsTimeRecord time{};
  ASSERT_EQ(latest(ITEM_GPS_TIME, time), 0);
  EXPECT_GT(+time.week, 0);
  EXPECT_LT(+time.time_of_week, 604800.0f);
}

TEST_F(CapturesTest, XyzReceiverIsOnTheEarthsSurface) {
  if constexpr (fd::kEdition106) GTEST_SKIP() << "no X/Y/Z item in this edition";
  feed(load("field-2d-xyz.bin"));
  XyzPositionRecord xyz{};
  ASSERT_EQ(latest(ITEM_POSITION_XYZ, xyz), 0);
  const double radius = std::sqrt(xyz.d0 * xyz.d0 + xyz.d8 * xyz.d8 + xyz.d16 * xyz.d16);
  EXPECT_NEAR(radius, 6.37e6, 0.03e6);
  // The 64-byte extended fix packets of this receiver match no item.
  ExtendedFixRecord fix{};
  EXPECT_EQ(latest(ITEM_FIX_EXTENDED, fix), GPS_ERR_NO_DATA);
}

TEST_F(CapturesTest, ShortSelectionPacketsAreKeptWithZerosPastTheirData) {
  if constexpr (fd::kEdition106) GTEST_SKIP() << "0x6D is not this edition's selection";
  feed(load("field-static-3d.bin"));
  SatelliteSelectionRecord selection{};
  ASSERT_EQ(latest(ITEM_SAT_SELECTION, selection), 0);
  EXPECT_GE(+selection.pdop, 0.0f);  // the last one of this capture has no fix
  EXPECT_LT(+selection.pdop, 100.0f);
  const int dimension = selection.mode & 0x07;
  EXPECT_TRUE(dimension == 1 || dimension == 3 || dimension == 4) << dimension;
  const int count = selection.mode >> 4;
  for (int i = count; i < 15; ++i) EXPECT_EQ(selection.sv[i], 0) << "entry " << i;
}

}  // namespace
