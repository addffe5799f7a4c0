// Service routines against the simulated sensor on an in-memory COM port,
// run on the test's thread one timer tick at a time: what the sensor
// reports comes back through the services as it was meant.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/edition.h"
#include "sensor/convert.h"
#include "sensor/library.h"
#include "sensor/services.h"
#include "tests/startup/sim_link.h"
#include "tests/support/memory_line_library.h"

namespace {

constexpr int16_t kInitTicks = 90;

fd::sim::Config warm_sensor() {
  fd::sim::Config c;
  c.edition = fd::kEdition;
  c.start_state = fd::sim::StartState::Warm;
  c.start_unix = kSimStartUnix;
  c.warm_fix_delay_s = 0;
  c.jitter_m = 0;
  return c;
}

class ServicesSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc_reset();
    link = std::make_unique<SimLink>(warm_sensor());
    gps_sleep();
    ASSERT_EQ(gps_open(), 0);
    ASSERT_GE(gps_comm_open(2), 0);
    fdtest::previous_tick = dos_get_vector(0x08);
    dos_set_vector(0x08, fdtest::tick_handler);
    ASSERT_EQ(gps_wake(), 0);
  }
  void TearDown() override {
    dos_set_vector(0x08, fdtest::previous_tick);
    gps_sleep();
    gps_comm_close();
    link.reset();
    pc_reset();
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) link->step();
  }
  // The data of every packet `id` the sensor received, in order.
  std::vector<fd::sim::Bytes> received(uint8_t id) {
    std::vector<fd::sim::Bytes> out;
    for (const fd::sim::Packet& p : link->received())
      if (p.id == id) out.push_back(p.data);
    return out;
  }
  std::unique_ptr<SimLink> link;
};

double seconds_into_week(TimeOfDay t) {
  return t.day * 86400.0 + t.hours * 3600.0 + t.minutes * 60.0 + t.seconds;
}

TEST_F(ServicesSimTest, TimeOfFixIsUtcOnceTheIoOptionsAreSet) {
  struct Step {
    const char* legend;
    bool set_options;
    bool utc;
  };
  const Step steps[] = {
      {"power-up: stamped in GPS time", false, false},
      {"after the start-up's I/O options: UTC", true, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.legend);
    if (step.set_options) {
      ASSERT_EQ(gps_init_sensor(nullptr, nullptr, kInitTicks), 0);
      ASSERT_EQ(received(0x35).back(), (fd::sim::Bytes{0x12, 0x02, 0x03, 0x00}));
    }
    ticks(40);  // two positions more: the latest is stamped as this step says
    GpsTimeRecord now{};
    ASSERT_EQ(gps_query_time_status(&now), 0);
    ASSERT_EQ(+now.utc_offset, 18.0f);
    const double expected = now.time_of_week - (step.utc ? now.utc_offset : 0.0f);
    PositionDisplayRecord position;
    ASSERT_EQ(gps_read_position_status(&position, nullptr), 0);
    CourseSpeedRecord course;
    CourseMemory memory;
    ASSERT_EQ(gps_read_course_speed_status(&course, nullptr, &memory), 0);
    // Stamped at a whole second within about a second of the time asked.
    EXPECT_NEAR(+position.position.time_of_fix, expected - 0.5, 0.8);
    EXPECT_NEAR(seconds_into_week(position.time_of_fix), expected - 0.5, 0.8);
    EXPECT_NEAR(seconds_into_week(course.time_of_fix), expected - 0.5, 0.8);
  }
}

TEST_F(ServicesSimTest, ConfigReadBackIsSentAsTheSensorReportedIt) {
  if constexpr (fd::kEdition106) return;
  ReceiverConfig mine;
  gps_default_config(&mine);
  mine.operating = OperatingParametersRecord{4, 0.2f, 5.0f, 10.0f, 7.0f};
  mine.solution_mode = 1;
  mine.filter = FilterParametersBlock{7, 1.5f, {1, 2, 0x10, 255}, 2.0f, -3.0f, 4.0f, 0.5f, 9};
  mine.altitude_filter = 0.75f;
  ASSERT_EQ(gps_set_config(&mine), 0);
  ticks(5);

  ReceiverConfig read;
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
  for (uint8_t id : {0x2C, 0x75, 0x71, 0x73}) {
    SCOPED_TRACE(static_cast<int>(id));
    const auto sent = received(id);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2], sent[0]) << "sent back as first set";
  }
  // And the sensor still reports what it reported.
  ReceiverConfig again = read;
  ASSERT_EQ(gps_get_config(&again), 0);
  EXPECT_EQ(std::memcmp(&again, &read, sizeof read), 0);
}

}  // namespace
