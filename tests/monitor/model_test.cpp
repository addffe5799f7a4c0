// The monitor window's logic against a scripted sensor: hooks,
// notifications, the satellite cycle with its time-outs, the offset it reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/monitor/monitor_model.h"
#include "platform/edition.h"
#include "tests/monitor/fake_sensor.h"
#include "tests/support/not_finite.h"

namespace {

using monitor::kSatelliteStatusAt;
using monitor_test::FakeSensor;
using monitor_test::RecordingScreen;

class MonitorModelTest : public ::testing::Test {
 protected:
  FakeSensor sensor;
  RecordingScreen screen;
  GpsInitData init{};
  monitor::MonitorModel model{sensor, screen, init};

  // One idle call: notifications, then the draw.
  void idle() {
    model.processNotifications();
    screen.put(model.drawValues(false));
  }
  std::string satelliteStatus() const { return screen.cells.text(50, 2, 22); }
  // Runs one cycle through the level list and every satellite's answer.
  void runCycle(const std::vector<uint8_t>& svs) {
    model.startSatelliteCycle();
    sensor.deliverLevels(svs);
    idle();
    for (std::size_t i = 0; i < svs.size() && !model.satelliteCycleIdle(); ++i) {
      sensor.deliverTracking(0.5f, 30.0f + static_cast<float>(i));
      idle();
    }
  }
};

// A failing hook does not stop the ones after it. The fake counts refused calls too, so the count
// shows how many hooks were attempted. Edition 106 never tries the almanac hook, so its -101
// brings no box there.
TEST_F(MonitorModelTest, HooksInstalledAndFailuresReported) {
  sensor.hookResult[0] = -1;
  sensor.hookResult[2] = -101;
  model.installHooks();
  std::vector<std::string> want = {"Could not 'hook' position data !!"};
  if constexpr (!fd::kEdition106) want.push_back("Could not 'hook' Almanac notify message !!");
  EXPECT_EQ(screen.errors, want);
  EXPECT_EQ(sensor.hooksInstalled, fd::kEdition106 ? 2 : 3);
}

TEST_F(MonitorModelTest, FirstCallShowsTheAlmanacStateOnce) {
  sensor.almanacComplete = false;
  idle();
  idle();
  if constexpr (fd::kEdition106) {
    EXPECT_EQ(sensor.almanacQueries, 0);
    EXPECT_EQ(screen.cells.text(11, 4, 14), std::string(14, ' '));
  } else {
    EXPECT_EQ(sensor.almanacQueries, 1);
    EXPECT_EQ(screen.cells.text(11, 4, 14), "Almanac not OK");
  }
}

TEST_F(MonitorModelTest, PositionAndVelocityReadOnlyAfterANotification) {
  model.installHooks();
  init.offset_hours = -5;  // the offset the settings stored
  init.offset_minutes = -30;
  sensor.havePosition = sensor.haveVelocity = true;
  sensor.position.position.altitude = 100.0;
  sensor.courseSpeed.speed = 10.0f;
  idle();
  EXPECT_EQ(model.position(), nullptr);  // no notification yet: areas blank
  EXPECT_EQ(screen.cells.text(17, 8, 9), std::string(9, ' '));

  ++*sensor.positionCounter;
  ++*sensor.velocityCounter;
  idle();
  ASSERT_NE(model.position(), nullptr);
  ASSERT_NE(model.courseSpeed(), nullptr);
  EXPECT_EQ(screen.cells.text(17, 8, 9), "328.08'  ");
  EXPECT_EQ(screen.cells.text(60, 7, 12), "   22  MPH  ");
  EXPECT_EQ(+sensor.lastOffset.hours, -5);  // read with the window's offset
  EXPECT_EQ(+sensor.lastOffset.minutes, -30);

  // A failed read keeps the values shown.
  sensor.havePosition = false;
  ++*sensor.positionCounter;
  idle();
  EXPECT_EQ(screen.cells.text(17, 8, 9), "328.08'  ");
}

TEST_F(MonitorModelTest, ACorruptedFixLeavesNoTraceOnceTheLineIsClean) {
  // What a window shows that only ever saw the good fix.
  FakeSensor cleanSensor;
  RecordingScreen cleanScreen;
  GpsInitData cleanInit{};
  monitor::MonitorModel clean{cleanSensor, cleanScreen, cleanInit};
  PositionDisplayRecord good{};
  good.position.altitude = 100.0;
  good.latitude = DegMin{-33, -30.0};
  good.longitude = DegMin{151, 15.0};
  good.time_of_fix = TimeOfDay{14, 3, 7.9f, 3};
  CourseSpeedRecord goodVelocity{};
  goodVelocity.true_course = 5.0f;
  goodVelocity.speed = 10.0f;
  cleanSensor.havePosition = cleanSensor.haveVelocity = true;
  cleanSensor.position = good;
  cleanSensor.courseSpeed = goodVelocity;
  clean.installHooks();
  ++*cleanSensor.positionCounter;
  ++*cleanSensor.velocityCounter;
  clean.processNotifications();
  cleanScreen.put(clean.drawValues(false));

  // A frame that passed framing with absurd values in every field.
  model.installHooks();
  sensor.havePosition = sensor.haveVelocity = true;
  sensor.position.position.altitude = 125294.0;  // 411069.97 feet
  sensor.position.latitude = DegMin{0, 1e40};     // a 40-digit "minutes"
  sensor.position.longitude = DegMin{-32768, -1e300};
  sensor.position.time_of_fix = TimeOfDay{100, -5, fdtest::kNaNf, 9};
  sensor.courseSpeed.true_course = fdtest::kInff;
  sensor.courseSpeed.speed = 3e38f;
  ++*sensor.positionCounter;
  ++*sensor.velocityCounter;
  idle();
  EXPECT_EQ(screen.cells.text(17, 6, 19), "*********** North  ");
  EXPECT_EQ(screen.cells.text(17, 8, 11), "********'  ");
  EXPECT_EQ(screen.cells.text(35, 18, 15), "??? **:-5:     ");
  EXPECT_EQ(screen.cells.text(46, 6, 14), "Course:       ");
  EXPECT_EQ(screen.cells.text(46, 7, 14), "Speed:        ");
  EXPECT_EQ(screen.cells.text(60, 6, 13), std::string(13, ' '));
  EXPECT_EQ(screen.cells.text(60, 7, 12), "*****  MPH  ");

  sensor.position = good;
  sensor.courseSpeed = goodVelocity;
  ++*sensor.positionCounter;
  ++*sensor.velocityCounter;
  idle();
  for (int y = 0; y < monitor::WindowCells::kHeight; ++y) {
    SCOPED_TRACE(y);
    EXPECT_EQ(screen.cells.text(0, y, monitor::WindowCells::kWidth),
              cleanScreen.cells.text(0, y, monitor::WindowCells::kWidth));
    for (int x = 0; x < monitor::WindowCells::kWidth; ++x)
      EXPECT_EQ(screen.cells.roleAt(x, y), cleanScreen.cells.roleAt(x, y)) << x;
  }
}

TEST_F(MonitorModelTest, FullCycleFillsTheTable) {
  runCycle({3, 14, 7, 22, 31});
  EXPECT_TRUE(model.satelliteCycleIdle());
  EXPECT_EQ(sensor.trackingAsked, (std::vector<uint8_t>{3, 14, 7, 22, 31}));
  EXPECT_EQ(screen.writesAt(kSatelliteStatusAt),
            (std::vector<std::string>{"Requesting SV # 3 data", "Requesting SV #14 data",
                                      "Requesting SV # 7 data", "Requesting SV #22 data",
                                      "Requesting SV #31 data"}));
  EXPECT_EQ(model.satelliteCount(), 5);
  // Satellites fill the table in list order, two to a row: 3 and 14 on row 12, 7 and 22 on row 13,
  // 31 alone on row 14 with its right half blank.
  EXPECT_EQ(screen.cells.text(4, 12, 3), "# 3");
  EXPECT_EQ(screen.cells.text(17, 12, 6), " 28.6\370");  // 0.5 rad
  // The right half of row 12 belongs to satellite 14, the second answer, hence 30 + 1.
  EXPECT_EQ(screen.cells.text(69, 12, 4), "31.0");
  EXPECT_EQ(screen.cells.text(4, 14, 3), "#31");
  EXPECT_EQ(screen.cells.text(42, 14, 32), std::string(32, ' '));
}

TEST_F(MonitorModelTest, LevelListOutsideOneToTwelveEndsTheCycle) {
  struct Case {
    const char* legend;
    std::vector<uint8_t> svs;
  } cases[] = {{"none seen", {}}, {"13 seen", std::vector<uint8_t>(13, 5)}};
  // The fake reports a count of 13 but stores no more entries than the record holds. The model
  // goes by the count and shows 0 for both cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    model.startSatelliteCycle();
    sensor.deliverLevels(c.svs);
    idle();
    EXPECT_TRUE(model.satelliteCycleIdle());
    EXPECT_EQ(satelliteStatus(), "Satellites Seen : 0   ");
    EXPECT_TRUE(sensor.trackingAsked.empty());
    EXPECT_EQ(screen.cells.text(4, 12, 3), "   ");  // no table update
  }
}

TEST_F(MonitorModelTest, RequestFailuresAndTheSatelliteLimit) {
  sensor.refuseRequests = true;
  model.startSatelliteCycle();
  EXPECT_EQ(screen.errors, (std::vector<std::string>{"\003Failure requesting Sat Level!"}));
  EXPECT_TRUE(model.satelliteCycleIdle());

  sensor.refuseRequests = false;
  model.startSatelliteCycle();
  // Refusal is switched on after the level request was accepted, so it is the first tracking
  // request that fails. That gives a status text, where a refused level request gives an error
  // box.
  sensor.refuseRequests = true;
  sensor.deliverLevels({4, 5});
  idle();
  EXPECT_TRUE(model.satelliteCycleIdle());
  EXPECT_EQ(satelliteStatus(), "Level Req Handle Err..");

  // A satellite number of 33 or more ends the cycle without drawing.
  sensor.refuseRequests = false;
  model.startSatelliteCycle();
  sensor.deliverLevels({4, 33, 5});
  idle();
  sensor.deliverTracking(0.1f, 10.0f);
  idle();
  EXPECT_TRUE(model.satelliteCycleIdle());
  // Satellite 4 was answered, yet its result is dropped with the cycle, and 5 is never asked for.
  EXPECT_EQ(sensor.trackingAsked, (std::vector<uint8_t>{4}));
  EXPECT_EQ(screen.cells.text(4, 12, 3), "   ");

  // A follow-up that cannot be made (satellite 0) waits for the time-out.
  model.startSatelliteCycle();
  sensor.deliverLevels({4, 0});
  idle();
  sensor.deliverTracking(0.1f, 10.0f);
  idle();
  // The fake refuses satellite 0. Unlike a refusal of the first tracking request, this leaves the
  // cycle running with no answer to come, so satelliteTimeout() has to end it.
  EXPECT_FALSE(model.satelliteCycleIdle());
}

// The caller passes the running number of time-outs. Numbers 1 and 2 cancel the request and start
// again; 3 and above cancel and report.
TEST_F(MonitorModelTest, TimeOutsRestartTwiceThenReport) {
  model.startSatelliteCycle();
  model.satelliteTimeout(1);
  EXPECT_FALSE(model.satelliteCycleIdle());  // started again at once
  EXPECT_EQ(sensor.levelRequests, 2);
  model.satelliteTimeout(2);
  EXPECT_EQ(sensor.levelRequests, 3);
  model.satelliteTimeout(3);
  EXPECT_TRUE(model.satelliteCycleIdle());
  EXPECT_EQ(sensor.levelRequests, 3);
  EXPECT_EQ(satelliteStatus(), "Communication Time-Out");
  EXPECT_EQ(sensor.cancelled.size(), 3u);

  model.startSatelliteCycle();
  // With number 4 a newly started cycle gets no retry: it ends at its first time-out.
  model.satelliteTimeout(4);
  EXPECT_TRUE(model.satelliteCycleIdle());
  EXPECT_EQ(sensor.cancelled.size(), 4u);
  EXPECT_EQ(satelliteStatus(), "Communication Time-Out");  // stays until a later cycle

  // An answer that arrives after its cycle was ended is not taken.
  sensor.deliverLevels({3});
  idle();
  EXPECT_TRUE(sensor.trackingAsked.empty());
}

}  // namespace

namespace {

// The values are drawn on every pass; a pass with nothing new formats and
// paints nothing, and any change (or a finished table) draws again.
TEST_F(MonitorModelTest, UnchangedValuesAreNotDrawnAgain) {
  model.installHooks();
  model.processNotifications();
  EXPECT_FALSE(model.drawValues(false).empty()) << "the first draw";
  EXPECT_TRUE(model.drawValues(false).empty());

  sensor.havePosition = true;
  sensor.position.position.altitude = 100.0;
  ++*sensor.positionCounter;
  idle();
  EXPECT_EQ(screen.cells.text(17, 8, 9), "328.08'  ");
  EXPECT_TRUE(model.drawValues(false).empty());

  sensor.position.position.altitude = 200.0;
  ++*sensor.positionCounter;
  idle();
  EXPECT_EQ(screen.cells.text(17, 8, 9), "656.17'  ");

  runCycle({5});
  EXPECT_EQ(screen.cells.text(4, 12, 3), "# 5") << "a finished cycle draws its table";
  EXPECT_TRUE(model.drawValues(false).empty());
}

}  // namespace

namespace {

// Rows of the window the texts of one draw touch.
std::vector<int> rowsOf(const monitor::ScreenTexts& texts) {
  std::vector<int> rows;
  for (const monitor::ScreenText& t : texts)
    if (rows.empty() || rows.back() != t.at.y) rows.push_back(t.at.y);
  return rows;
}

// A draw formats only the parts whose values changed; a finished cycle
// formats only the entries of its table that changed.
TEST_F(MonitorModelTest, OnlyTheChangedPartsAreFormatted) {
  model.installHooks();
  runCycle({5, 9});
  EXPECT_TRUE(model.drawValues(false).empty());

  sensor.havePosition = true;
  sensor.position.position.altitude = 100.0;
  ++*sensor.positionCounter;
  model.processNotifications();
  // The stale mark's row, latitude, longitude, altitude, time of fix.
  EXPECT_EQ(rowsOf(model.drawValues(false)), (std::vector<int>{5, 6, 7, 8, 18}));

  const auto finishCycle = [&](float lastLevel) {
    model.startSatelliteCycle();
    sensor.deliverLevels({5, 9});
    idle();
    sensor.deliverTracking(0.5f, 30.0f);
    idle();
    sensor.deliverTracking(0.5f, lastLevel);
    model.processNotifications();
    EXPECT_TRUE(model.satelliteCycleIdle());
    return model.drawValues(false);
  };
  EXPECT_TRUE(finishCycle(31.0f).empty()) << "the same table again";
  const monitor::ScreenTexts table = finishCycle(32.0f);
  EXPECT_EQ(rowsOf(table), std::vector<int>{12});
  for (const monitor::ScreenText& t : table) EXPECT_GE(t.at.x, 40) << "only the second entry";
  screen.put(table);
  EXPECT_EQ(screen.cells.text(69, 12, 4), "32.0");

  // Satellite 9 joins the fix: its marker changes with the same table.
  sensor.haveSelection = true;
  sensor.selection.pdop = 2.0f;
  sensor.selection.mode = 0x14;  // one satellite, 3D
  sensor.selection.sv[0] = 9;
  model.processNotifications();
  EXPECT_EQ(rowsOf(model.drawValues(false)), std::vector<int>{2}) << "the fix mode; the table waits";
  const monitor::ScreenTexts marked = finishCycle(32.0f);
  ASSERT_EQ(rowsOf(marked), std::vector<int>{12});
  screen.put(marked);
  EXPECT_EQ(screen.cells.text(42, 12, 2), "=>");
}

}  // namespace
