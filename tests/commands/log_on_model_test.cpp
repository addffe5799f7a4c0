// The position log over the monitor's own model, read-only, on a hand
// clock: the log owns whether logging is on and the "Location Logged "
// notice, and writes the line of the fix the model holds.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/log/logging_commands.h"
#include "app/monitor/monitor_model.h"
#include "fakes.h"
#include "platform/edition.h"
#include "tests/monitor/fake_sensor.h"

namespace {

using fakes::kAsShown;
using std::chrono::seconds;

struct LogOnModel : fakes::CommandTest {
  monitor_test::FakeSensor sensor;
  monitor_test::RecordingScreen screen;
  GpsInitData init{};
  monitor::MonitorModel model{sensor, screen, init};
  LoggingCommands commands{settings, ui};
  LoggingCommands::Clock::time_point now{seconds(1000)};

  LogOnModel() {
    model.installHooks();
    commands.showOn(model, screen);
    settings.logInterval = 1;
    settings.logFileName = dir.file("FIXDESK.LOG");
  }
  // One idle call, as the application makes it, and the second's step.
  void second() {
    now += seconds(1);
    model.processNotifications();
    model.watchSensor(now);
    screen.put(model.drawValues(commands.logging()));
    commands.everyCall(now);
    commands.loggingSecond(now);
  }
  // The sensor's next position, 33.5 degrees south and 151.25 east.
  void position(float timeOfFix) {
    PositionDisplayRecord& p = sensor.position;
    p.position.latitude = -33.5 / GPS_DEG_PER_RAD;
    p.position.longitude = 151.25 / GPS_DEG_PER_RAD;
    p.latitude = DegMin{-33, -30.0};
    p.longitude = DegMin{151, 15.0};
    p.position.altitude = 100.0;
    p.position.time_of_fix = timeOfFix;
    p.time_of_fix = TimeOfDay{14, 3, 7.9f + (timeOfFix - 50000.0f), 3};
    sensor.havePosition = true;
    ++*sensor.positionCounter;
    ++sensor.packets;
  }
  std::string logging() const { return screen.cells.text(30, 2, 16); }
  std::string notice() const { return screen.cells.text(30, 3, 16); }
};

TEST_F(LogOnModel, OnAndOffAndTheNoticeAsTheWindowShowsThem) {
  second();
  EXPECT_EQ(logging(), "Logging Disabled");
  EXPECT_FALSE(commands.logging()) << "off at start-up";
  ui.script = {{InputDialog::kLogFile, kAsShown, cmOK}};
  commands.toggleLogging();
  ASSERT_TRUE(commands.logging());
  position(50000.0f);
  second();
  EXPECT_EQ(logging(), "Logging Enabled ");
  EXPECT_EQ(screen.cells.roleAt(30, 2), monitor::Role::kHighlight);
  EXPECT_EQ(notice(), "Location Logged ");
  const std::string line = std::string(logHeaderLine()) +
                           (fd::kEdition106 ? "14:03:07,33,30.0000,S,151,15.0000,E,328.1,000.0,0.0,\n"
                                            : "14:03:07,-33.50000,+151.25000,328.1,000.0,0.0,\n");
  EXPECT_EQ(fakes::slurp(settings.logFileName), line) << "the model's fix, no velocity yet";
  second();
  EXPECT_EQ(notice(), std::string(16, ' ')) << "one second, and no fix logged twice";
  EXPECT_EQ(fakes::slurp(settings.logFileName), line);
  commands.toggleLogging();
  second();
  EXPECT_FALSE(commands.logging());
  EXPECT_EQ(logging(), "Logging Disabled");
}

// The model's position goes stale when the sensor is quiet: the log writes
// no line from it, and starts again with the next fix.
TEST_F(LogOnModel, NoLineFromAStalePosition) {
  ui.script = {{InputDialog::kLogFile, kAsShown, cmOK}};
  commands.toggleLogging();
  position(50000.0f);
  second();
  const std::string first = fakes::slurp(settings.logFileName).value_or("");
  for (int i = 0; i < 8; ++i) second();
  EXPECT_TRUE(model.positionStale());
  EXPECT_EQ(fakes::slurp(settings.logFileName), first);
  commands.mark();
  EXPECT_EQ(ui.boxes, std::vector<std::string>{kNoPositionForMark});
  position(50009.0f);
  second();
  EXPECT_NE(fakes::slurp(settings.logFileName), first);
}

}  // namespace
