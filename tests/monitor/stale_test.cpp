// A sensor that goes quiet: the silence notice, stale values and the I/O
// options sent again after the line came back, on a hand-moved clock.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/monitor/monitor_model.h"
#include "app/monitor/monitor_screen.h"
#include "tests/monitor/fake_sensor.h"

namespace {

using monitor::DrawInput;
using monitor::Role;
using monitor::WindowCells;
using monitor_test::FakeSensor;
using monitor_test::RecordingScreen;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Window cells of the notice and of the two marks.
std::string noticeCells(const WindowCells& c) { return c.text(45, 4, 30); }
// POSITION: ends at column 10, so the mark follows after one blank; seven cells hold (stale)
// exactly.
std::string positionMark(const WindowCells& c) { return c.text(12, 5, 7); }
// COURSE & SPEED: ends at column 59, and here too one blank comes before the mark.
std::string courseMark(const WindowCells& c) { return c.text(61, 5, 7); }

// The seconds stop at 99999, so the longest text is 29 characters and 250000 reads the same as
// 99999.
TEST(NoDataText, SecondsInTheTextHeldToFiveDigits) {
  struct Row {
    int seconds;
    const char* want;
  };
  for (const Row& r : {Row{5, "No data from sensor (5 s)"}, Row{123, "No data from sensor (123 s)"},
                       Row{99999, "No data from sensor (99999 s)"}, Row{250000, "No data from sensor (99999 s)"}}) {
    SCOPED_TRACE(r.seconds);
    const std::string text = monitor::noDataText(r.seconds);
    EXPECT_EQ(text, r.want);
    EXPECT_LE(static_cast<int>(text.size()), monitor::kNoDataWidth);
  }
  // The field ends at the window's right frame, not beyond it.
  EXPECT_EQ(monitor::kNoDataAt.x + monitor::kNoDataWidth, WindowCells::kWidth - 1);
}

// Each case begins with a draw in which both groups are stale. The second draw therefore has to
// remove marks and restore highlights, not just leave them alone. The two groups are judged
// separately, so a stale position must not dim the course.
TEST(StaleDraw, OldValuesLoseTheHighlightAndGetTheMark) {
  PositionDisplayRecord position{};
  position.position.altitude = 100.0;
  CourseSpeedRecord course{};
  course.speed = 10.0f;
  struct Row {
    const char* legend;
    bool positionStale, courseStale;
  };
  for (const Row& r : {Row{"both fresh", false, false}, Row{"position old", true, false},
                       Row{"course old", false, true}, Row{"both old", true, true}}) {
    SCOPED_TRACE(r.legend);
    WindowCells cells;
    DrawInput in;
    in.position = &position;
    in.courseSpeed = &course;
    in.positionStale = true;  // marks from an earlier draw are taken back
    in.courseSpeedStale = true;
    cells.put(monitor::drawValuesTexts(in));
    in.positionStale = r.positionStale;
    in.courseSpeedStale = r.courseStale;
    cells.put(monitor::drawValuesTexts(in));
    EXPECT_EQ(positionMark(cells), r.positionStale ? "(stale)" : "       ");
    EXPECT_EQ(courseMark(cells), r.courseStale ? "(stale)" : "       ");
    const Role positionRole = r.positionStale ? Role::kNormal : Role::kHighlight;
    const Role courseRole = r.courseStale ? Role::kNormal : Role::kHighlight;
    EXPECT_EQ(cells.text(17, 8, 9), "328.08'  ");  // the values stay
    for (int y : {6, 7, 8}) EXPECT_EQ(cells.roleAt(17, y), positionRole) << "row " << y;
    // The time of fix stands apart from the other position values but goes stale with them.
    EXPECT_EQ(cells.roleAt(35, 18), positionRole) << "time of fix";
    EXPECT_EQ(cells.roleAt(62, 6), courseRole);
    EXPECT_EQ(cells.roleAt(62, 7), courseRole);
    // Stale values alone do not bring up the notice, which depends on the seconds without data.
    EXPECT_EQ(noticeCells(cells), std::string(30, ' '));
  }
}

// The stale flags have no effect while the position and course pointers are null. The notice needs
// no record, and zero seconds blanks its whole field again.
TEST(StaleDraw, NoMarkBeforeAnyValueAndTheNoticeComesAndGoes) {
  WindowCells cells;
  DrawInput in;
  in.positionStale = in.courseSpeedStale = true;  // nothing read: nothing to mark
  in.noDataSeconds = 12;
  cells.put(monitor::drawValuesTexts(in));
  EXPECT_EQ(positionMark(cells), "       ");
  EXPECT_EQ(courseMark(cells), "       ");
  EXPECT_EQ(noticeCells(cells), "No data from sensor (12 s)    ");
  EXPECT_EQ(cells.roleAt(45, 4), Role::kNormal);
  in.noDataSeconds = 0;
  cells.put(monitor::drawValuesTexts(in));
  EXPECT_EQ(noticeCells(cells), std::string(30, ' '));
}

class SensorWatchTest : public ::testing::Test {
 protected:
  FakeSensor sensor;
  RecordingScreen screen;
  GpsInitData init{};
  // Declared after the sensor, screen and init data because it is constructed from them, and
  // members are constructed in order of declaration.
  monitor::MonitorModel model{sensor, screen, init};
  // Moved by hand, so the limits can be tested to the millisecond without waiting.
  monitor::MonitorModel::Clock::time_point now{seconds(1000)};

  void SetUp() override { model.installHooks(); }
  // One idle call at `now`, as the window makes it.
  void idle() {
    // The order matters: new records are taken in first, then their age is judged, and the draw
    // shows the result. A position that arrives after a long gap is thus fresh within the same
    // call.
    model.processNotifications();
    model.watchSensor(now);
    screen.put(model.drawValues(false));
  }
  // Marks both records as available and moves their counters. The packet count moves too, as a
  // position is itself a sign that the sensor talks. The model takes it up at the next
  // processNotifications.
  void newPosition() {
    sensor.havePosition = sensor.haveVelocity = true;
    ++*sensor.positionCounter;
    ++*sensor.velocityCounter;
    ++sensor.packets;
  }
};

TEST_F(SensorWatchTest, SilenceOfFiveSecondsOrMoreIsReportedUntilAPacketComes) {
  // The first idle call takes this count as its starting point; silence means that the count stops
  // changing, not that it is zero.
  sensor.packets = 40;
  idle();
  now += milliseconds(4999);
  idle();
  EXPECT_EQ(model.noDataSeconds(), 0);
  EXPECT_EQ(noticeCells(screen.cells), std::string(30, ' '));
  // Completes exactly 5000 ms, and the limit itself already counts as silence.
  now += milliseconds(1);
  idle();
  EXPECT_EQ(noticeCells(screen.cells), "No data from sensor (5 s)     ");
  // 5 and 57 seconds make 62: the time runs from the last change of the count, not from the first
  // notice.
  now += seconds(57);
  idle();
  EXPECT_EQ(noticeCells(screen.cells), "No data from sensor (62 s)    ");
  ++sensor.packets;  // any packet ends it
  idle();
  EXPECT_EQ(model.noDataSeconds(), 0);
  EXPECT_EQ(noticeCells(screen.cells), std::string(30, ' '));
}

TEST_F(SensorWatchTest, APositionIsStaleFiveSecondsAfterTheLastOneUntilANewOneIsRead) {
  newPosition();
  // Takes the position in without calling watchSensor, so no age has been measured yet.
  model.processNotifications();
  screen.put(model.drawValues(false));
  EXPECT_FALSE(model.positionStale()) << "nothing is stale before the watch starts";
  // The ages start here, so the steps of 4 and 1 seconds below reach the limit of five together.
  idle();
  now += seconds(4);
  ++sensor.packets;  // other packets keep coming: the sensor talks, the fix is old
  idle();
  EXPECT_FALSE(model.positionStale());
  EXPECT_EQ(screen.cells.roleAt(17, 6), Role::kHighlight);
  now += seconds(1);
  // Keeps the silence notice away, so that this step tests the age of the position alone.
  ++sensor.packets;
  idle();
  EXPECT_TRUE(model.positionStale());
  EXPECT_TRUE(model.courseSpeedStale());
  EXPECT_NE(model.position(), nullptr) << "still shown";
  EXPECT_EQ(positionMark(screen.cells), "(stale)");
  EXPECT_EQ(screen.cells.roleAt(17, 6), Role::kNormal);
  EXPECT_EQ(noticeCells(screen.cells), std::string(30, ' ')) << "the sensor is not silent";

  now += seconds(30);
  // The gap of 30 seconds had neither packets nor positions, and this one call ends both
  // conditions.
  newPosition();
  idle();
  EXPECT_FALSE(model.positionStale());
  EXPECT_EQ(positionMark(screen.cells), "       ");
  EXPECT_EQ(screen.cells.roleAt(17, 6), Role::kHighlight);
}

// The first idle call only notes the count of reopens. Later calls compare with the noted count
// and send once if it has changed, however large the step.
TEST_F(SensorWatchTest, TheIoOptionsAreSentAgainOnceEachTimeTheLineCameBack) {
  sensor.reopens = 2;  // before the window: nothing to do
  idle();
  EXPECT_EQ(sensor.ioOptionsResent, 0);
  sensor.reopens = 3;
  idle();
  EXPECT_EQ(sensor.ioOptionsResent, 1);
  idle();
  now += seconds(1);
  idle();
  EXPECT_EQ(sensor.ioOptionsResent, 1);
  // From 3 to 5 is a single change for the model, so the total goes from 1 to 2.
  sensor.reopens = 5;  // twice between two idle calls: once is enough
  idle();
  EXPECT_EQ(sensor.ioOptionsResent, 2);
}

}  // namespace
