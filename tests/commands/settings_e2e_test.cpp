// What the logging and settings commands refuse, and what they keep, as a
// user sees it (see on_screen.h): a lost fix, a mark typed while lines go
// on, intervals and offsets out of range, a configuration that does not
// parse.
#include <algorithm>

#include "tests/commands/on_screen.h"

namespace {

using namespace onscreen;

// The sensor says nothing for a second now and then, so the fix a line is
// due for is sometimes lost: that line takes the next fix, and the lines
// keep to the interval (never an interval left out, never a fix twice).
TEST_F(OnScreen, ALineWhoseFixIsLostTakesTheNext) {
  std::string silences;
  for (int from = 14; from <= 49; from += 7) silences += " --silence " + std::to_string(from) + ":1";
  startWithConfig("3,00:00,FIXDESK.LOG", silences);
  waitForPosition();
  startLogging("late.log");
  ASSERT_TRUE(waitUntil([&] { return logLines("late.log").size() >= 15; }, 60)) << readFile(path("late.log"));
  stopLogging();
  const auto log = logLines("late.log");
  for (std::size_t i = 2; i < log.size(); ++i) {
    const int apart = secondsApart(log[i - 1], log[i]);
    EXPECT_TRUE(apart >= 2 && apart <= 4) << apart << " s apart:\n" << log[i - 1] << "\n" << log[i];
  }
  quit();
}

// While the mark dialog is open the interval lines go on, each whole (the
// file never ends in half a line); the marked line follows whole when the
// dialog closes.
TEST_F(OnScreen, IntervalLinesGoOnWhileAMarkIsTyped) {
  startWithConfig("1,00:00,FIXDESK.LOG");
  waitForPosition();
  startLogging("open.log");
  ASSERT_TRUE(waitUntil([&] { return logLines("open.log").size() >= 2; }, 5)) << readFile(path("open.log"));
  term_->keys("M-m");
  dialogShows("Manual Marking", "");
  term_->text("gate 3");
  const std::size_t before = logLines("open.log").size();
  EXPECT_TRUE(waitUntil([&] { return logLines("open.log").size() >= before + 3; }, 8))
      << "interval lines while the dialog is open\n" << readFile(path("open.log"));
  EXPECT_TRUE(readFile(path("open.log")).ends_with("\n")) << "no half line meanwhile";
  const std::size_t open = logLines("open.log").size();
  term_->keys("Enter");
  ASSERT_TRUE(term_->waitGone(" Manual Marking ")) << term_->screen();
  stopLogging();
  const auto log = logLines("open.log");
  const std::string text = readFile(path("open.log"));
  ASSERT_GT(log.size(), open);
  const auto marked = std::find_if(log.begin() + 1, log.end(), [](const std::string& l) { return l.ends_with(",gate 3"); });
  ASSERT_NE(marked, log.end()) << text;
  EXPECT_GE(marked - log.begin(), static_cast<long>(open)) << "written when the dialog closed\n" << text;
  EXPECT_TRUE(std::regex_search(*marked, kLineStart, std::regex_constants::match_continuous)) << *marked;
  for (std::size_t i = 1; i < log.size(); ++i) {
    SCOPED_TRACE(log[i]);
    EXPECT_TRUE(std::regex_search(log[i], kLineStart, std::regex_constants::match_continuous));
  }
  EXPECT_TRUE(text.ends_with("\n"));
  quit();
}

// An interval that is no whole number of seconds in range is refused with a
// box and the one that stands is shown again; a new one applies from the
// next second, not when the old countdown has run out.
TEST_F(OnScreen, BadIntervalsAreRefusedAndANewOneAppliesAtOnce) {
  startWithConfig("600,00:00,FIXDESK.LOG");
  waitForPosition();
  startLogging("now.log");
  command("M-l", "Logging interval", "l");
  dialogShows("LOG Interval", "600");
  for (const char* typed : {"-3", "1.5", "99999999999"}) {
    SCOPED_TRACE(typed);
    enter(typed);
    closeBox("Log interval must be a whole");
    dialogShows("LOG Interval", "600");
  }
  enter("1");
  ASSERT_TRUE(term_->waitGone(" LOG Interval ")) << term_->screen();
  expectConfig("1,00:00,now.log\n");
  EXPECT_TRUE(waitUntil([&] { return logLines("now.log").size() >= 3; }, 6)) << readFile(path("now.log"));
  quit();
}

// An offset out of range is refused with a box and leaves the one that
// stands, also when the dialog is then left with Esc; a negative offset of
// less than an hour keeps its sign, also after a restart.
TEST_F(OnScreen, ARefusedOffsetKeepsTheOneThatStands) {
  startWithConfig("5,-05:30,FIXDESK.LOG");
  waitForPosition();  // as the other screen tests, before the first key
  command("M-o", "Local time offset", "l");
  dialogShows("Local Time Offset", "-05:30");
  enter("5:75");
  closeBox("Local time offset must be");
  dialogShows("Local Time Offset", "-05:30");
  escape(" Local Time Offset ");
  expectConfig("5, -05:30,FIXDESK.LOG\n");

  command("M-o", "Local time offset", "l");
  dialogShows("Local Time Offset", " -05:30");  // in the dialog's form now
  enter("-0:30");
  ASSERT_TRUE(term_->waitGone(" Local Time Offset ")) << term_->screen();
  expectConfig("5, -00:30,FIXDESK.LOG\n");
  quit();

  start();
  waitForPosition();
  settingsShown("5", "-00:30");
  expectConfig("5, -00:30,FIXDESK.LOG\n");
  quit();
}

// A configuration file that does not parse is kept, the box says which
// line was refused and why, and the run goes on with the defaults.
TEST_F(OnScreen, AConfigurationThatDoesNotParseIsKept) {
  startWithConfig("abc,-05:30,trip.log\n");
  ASSERT_TRUE(term_->waitFor("FIXDESK.CFG line 1 refused:")) << term_->screen();
  const std::string box = term_->screen();
  for (const char* text : {"the interval is not a number", "Kept as FIXDESK.CFG.bad;", "using the defaults."})
    EXPECT_NE(box.find(text), std::string::npos) << text << "\n" << box;
  EXPECT_EQ(box.find("Does Not Exist"), std::string::npos) << box;
  term_->keys("Enter");
  ASSERT_TRUE(term_->waitGone("refused:")) << term_->screen();
  expectConfig("5,00:00,FIXDESK.LOG");
  EXPECT_EQ(readFile(config() + ".bad"), "abc,-05:30,trip.log\n");
  settingsShown("5", "00:00");
  quit();
}

}  // namespace
