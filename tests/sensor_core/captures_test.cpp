// Real receiver captures through the receive path: every frame counted,
// positions and velocities from the latest-data slots plausible.
#include <cmath>
#include <vector>

#include "sensor/records.h"
#include "tests/sensor_core/fake_comm.h"

namespace {

// Frame ends on the line: a DLE ETX whose DLE is not a stuffed data byte.
uint32_t frame_ends(const std::vector<uint8_t>& bytes) {
  uint32_t ends = 0;
  bool dle = false;
  for (uint8_t b : bytes) {
    if (dle && b == 0x03) ++ends;
    // A second DLE in a row completes a stuffed pair and clears the flag. So 10 10 03 counts
    // nothing, the 03 being plain data, while 10 10 10 03 counts one end.
    dle = !dle && b == 0x10;
  }
  return ends;
}

// The records hold angles in radians; the limits below are in degrees.
constexpr double kDeg = 180.0 / M_PI;

class CapturesTest : public CoreTest {};

TEST_F(CapturesTest, EveryCaptureIsCountedFrameByFrame) {
  for (const char* name : {"field-moving-lla.bin", "field-static-3d.bin", "field-static.bin",
                           "field-2d-xyz.bin", "timing-a.bin", "timing-b.bin"}) {
    SCOPED_TRACE(name);
    // gtest runs SetUp only once per test. Calling it for each capture restarts the packet count,
    // which is compared with the frames of that file alone.
    SetUp();
    const auto bytes = load_capture(name);
    ASSERT_FALSE(bytes.empty());
    feed(bytes);
    EXPECT_EQ(gps_packet_count(), frame_ends(bytes));
    // A floor, so that two equal but tiny counts cannot pass.
    EXPECT_GT(gps_packet_count(), 50u);
  }
}

TEST_F(CapturesTest, MovingReceiverGivesPlausiblePositionAndVelocity) {
  uint16_t positions = 0, velocities = 0;
  // The hooks keep the addresses of these local counters, so they must be in place before the feed
  // and the counters must outlive it.
  ASSERT_EQ(gps_hook_position(&positions), 0);
  ASSERT_EQ(gps_hook_velocity(&velocities), 0);
  feed(load_capture("field-moving-lla.bin"));
  EXPECT_GE(positions, 39);
  EXPECT_GE(velocities, 40);

  PositionRecord position{};
  ASSERT_EQ(latest(ITEM_POSITION_LLA, position), 0);
  EXPECT_NEAR(position.latitude * kDeg, 20.6, 0.5);
  EXPECT_NEAR(position.longitude * kDeg, -87.1, 0.5);
  EXPECT_GT(+position.altitude, -100.0);
  EXPECT_LT(+position.altitude, 1000.0);
  EXPECT_GE(+position.time_of_fix, 0.0f);
  // A week has 7 * 86400 = 604800 seconds, and the time of fix stays below that.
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

}  // namespace
