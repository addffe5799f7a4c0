// Receiver configuration against the simulated sensor, which only edition
// 1.08 reads and sets.
#include <gtest/gtest.h>

#include <cstring>

#include "sensor/services.h"
#include "tests/services/services_sim_fixture.h"

namespace {

using namespace services_sim;

// Sets a configuration, reads it back, sets the copy that was read and compares what the sensor
// received both times.
TEST_F(ServicesSimTest, ConfigReadBackIsSentAsTheSensorReportedIt) {
  ReceiverConfig mine;
  gps_default_config(&mine);
  mine.operating = OperatingParametersRecord{4, 0.2f, 5.0f, 10.0f, 7.0f};
  mine.solution_mode = 1;
  // 0x10 has to survive the DLE doubling, and 255 the trip through a short without turning
  // negative.
  mine.filter = FilterParametersBlock{7, 1.5f, {1, 2, 0x10, 255}, 2.0f, -3.0f, 4.0f, 0.5f, 9};
  mine.altitude_filter = 0.75f;
  ASSERT_EQ(gps_set_config(&mine), 0);
  ticks(5);

  ReceiverConfig read;
  // The filler makes a part that the read leaves unwritten fail the comparisons.
  std::memset(&read, 0x5A, sizeof read);
  ASSERT_EQ(gps_get_config(&read), 0);
  EXPECT_EQ(std::memcmp(&read.filter, &mine.filter, sizeof mine.filter), 0);
  EXPECT_EQ(std::memcmp(&read.operating, &mine.operating, sizeof mine.operating), 0);
  EXPECT_EQ(+read.solution_mode, 1);
  EXPECT_EQ(+read.altitude_filter, 0.75f);

  const auto filter_before = received(0x71);
  ASSERT_EQ(filter_before.size(), 2u) << "the setting and the bare query";
  ASSERT_EQ(gps_set_config(&read), 0);
  ticks(5);
  // 0x22 and 0x2A are left out: no answer reports those two values, so read still holds filler
  // there.
  for (uint8_t id : {0x2C, 0x75, 0x71, 0x73}) {
    SCOPED_TRACE(static_cast<int>(id));
    const auto sent = received(id);
    // Setting, query, setting again: the first and last are compared.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2], sent[0]) << "sent back as first set";
  }
  // And the sensor still reports what it reported.
  ReceiverConfig again = read;
  ASSERT_EQ(gps_get_config(&again), 0);
  EXPECT_EQ(std::memcmp(&again, &read, sizeof read), 0);
}

}  // namespace
