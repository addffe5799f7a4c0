// Service routines against the simulated sensor on an in-memory COM port,
// run on the test's thread one timer tick at a time: what the sensor
// reports comes back through the services as it was meant.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/edition.h"
#include "sensor/convert.h"
#include "sensor/library.h"
#include "sensor/services.h"
#include "tests/services/services_sim_fixture.h"

namespace {

using namespace services_sim;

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

}  // namespace
