// Which of the window's writes reach the terminal at once: the satellite
// cycle's and the almanac load's progress texts and the finished cycle's
// table wait for the next flush, anything else asks for one at the end of
// the pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/monitor/monitor_model.h"
#include "tests/monitor/fake_sensor.h"

namespace {

using monitor::FlushPacing;
using monitor::Role;
using monitor::ScreenText;
using monitor::ScreenTexts;

// The window as far as the terminal goes: every write lands in the cells,
// one that changed them goes to the pacing; `painted` is what reached the
// widget, so the terminal would show it at the next flush.
class PacedScreen : public monitor::MonitorOutput {
 public:
  monitor::WindowCells cells;
  FlushPacing pacing;
  std::vector<std::string> painted;

  void write(const ScreenText& t) override {
    if (cells.put(t) && pacing.wrote(t)) painted.push_back(t.text);
  }
  void errorBox(std::string_view) override {}
  // The end of a pass; whether it flushed.
  bool endPass(bool newSecond) {
    if (!pacing.flushWanted(newSecond)) return false;
    for (const ScreenText& t : pacing.flushed()) painted.push_back(t.text);
    return true;
  }
};

TEST(FlushPacingTest, OnlyTheProgressTextsWait) {
  PositionDisplayRecord position{};
  position.position.altitude = 100.0;
  SatelliteSelectionRecord selection{};
  selection.pdop = 2.0f;
  selection.mode = 4;
  monitor::DrawInput withPosition;
  withPosition.position = &position;
  monitor::DrawInput withFixMode;
  withFixMode.selection = &selection;
  const monitor::SatelliteEntry entries[] = {{3, 45.0f, 40.0f}, {14, 12.5f, 33.0f}};
  struct Case {
    const char* legend;
    ScreenTexts writes;
    bool newSecond;
    bool flush;
  } cases[] = {
      {"the next satellite asked for", {monitor::requestingSvStatus(7)}, false, false},
      {"the next almanac page asked for", {monitor::almanacPageStatus(12)}, false, false},
      {"both progress texts", {monitor::requestingSvStatus(7), monitor::almanacPageStatus(12)}, false, false},
      {"a finished cycle's table", monitor::satelliteTableTexts(entries, 2, selection), false, false},
      {"a progress text at a new second", {monitor::requestingSvStatus(7)}, true, true},
      {"nothing written at a new second", {}, true, true},
      {"nothing written", {}, false, false},
      {"a new position", monitor::drawValuesTexts(withPosition), false, true},
      {"a fix mode after a progress text",
       [&] {
         ScreenTexts t{monitor::requestingSvStatus(7)};
         for (const ScreenText& v : monitor::drawValuesTexts(withFixMode)) t.push_back(v);
         return t;
       }(),
       false, true},
      {"a status that ends the cycle", {{monitor::kSatelliteStatusAt, monitor::kNoSatellites, Role::kNormal}},
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    FlushPacing pacing;
    for (const ScreenText& t : c.writes) EXPECT_EQ(pacing.wrote(t), !t.deferrable);
    EXPECT_EQ(pacing.flushWanted(c.newSecond), c.flush);
  }
}

TEST(FlushPacingTest, HeldTextsGoWithTheFlushTheLastOfEachPlace) {
  FlushPacing pacing;
  pacing.wrote(monitor::requestingSvStatus(3));
  pacing.wrote(monitor::almanacPageStatus(1));
  pacing.wrote(monitor::requestingSvStatus(14));
  const ScreenTexts held = pacing.flushed();
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[0].text, "Requesting SV #14 data");
  EXPECT_EQ(held[0].at, monitor::kSatelliteStatusAt);
  EXPECT_EQ(held[1].text, "Alm Page # 1 Requested");
  EXPECT_EQ(held[1].at, monitor::kAlmanacStatusAt);
  // A flush starts afresh.
  EXPECT_TRUE(pacing.flushed().empty());
  pacing.wrote({monitor::kLatitudeAt, "12", Role::kHighlight});
  EXPECT_TRUE(pacing.flushWanted(false));
  pacing.flushed();
  EXPECT_FALSE(pacing.flushWanted(false));
}

class PacedModelTest : public ::testing::Test {
 protected:
  monitor_test::FakeSensor sensor;
  PacedScreen screen;
  GpsInitData init{};
  monitor::MonitorModel model{sensor, screen, init};

  void settle() {
    model.installHooks();
    model.processNotifications();
    for (const ScreenText& t : model.drawValues(false)) screen.write(t);
    screen.endPass(true);
    screen.painted.clear();
  }
  // One pass of the loop: notifications, the draw, the end of the pass.
  bool pass(bool newSecond = false) {
    model.processNotifications();
    for (const ScreenText& t : model.drawValues(false)) screen.write(t);
    return screen.endPass(newSecond);
  }
};

TEST_F(PacedModelTest, ACycleInProgressWaitsANewPositionDoesNot) {
  settle();
  model.startSatelliteCycle();
  sensor.deliverLevels({3, 14, 7});
  EXPECT_FALSE(pass());  // only "Requesting SV # 3 data"
  EXPECT_TRUE(screen.painted.empty());
  EXPECT_EQ(screen.cells.text(50, 2, 22), "Requesting SV # 3 data");

  sensor.deliverTracking(0.5f, 30.0f);
  EXPECT_FALSE(pass());  // the next one asked for
  EXPECT_TRUE(screen.painted.empty());

  sensor.havePosition = true;
  sensor.position.position.altitude = 100.0;
  ++*sensor.positionCounter;
  EXPECT_TRUE(pass());
  // The held text went with the position's flush.
  EXPECT_NE(std::find(screen.painted.begin(), screen.painted.end(), "Requesting SV #14 data"),
            screen.painted.end());
  EXPECT_NE(std::find(screen.painted.begin(), screen.painted.end(), "328.08'  "), screen.painted.end());

  screen.painted.clear();
  sensor.deliverTracking(0.6f, 31.0f);
  EXPECT_FALSE(pass());
  EXPECT_TRUE(pass(true));  // at the latest with the next second
  EXPECT_EQ(screen.painted, (std::vector<std::string>{"Requesting SV # 7 data"}));

  // The last answer: the table is drawn into the window, and goes out with
  // the next second.
  screen.painted.clear();
  sensor.deliverTracking(0.7f, 32.0f);
  EXPECT_FALSE(pass());
  EXPECT_EQ(screen.cells.text(4, 13, 3), "# 7");
  EXPECT_TRUE(screen.painted.empty());
  EXPECT_TRUE(pass(true));
  EXPECT_NE(std::find(screen.painted.begin(), screen.painted.end(), "# 7"), screen.painted.end());
}

}  // namespace
