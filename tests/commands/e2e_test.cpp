// Logging, marking and the settings dialogs as a user sees them: the
// program in tmux against the simulator (see tests/app_shell/e2e_support.h).
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>
#include <vector>

#include "../app_shell/e2e_support.h"
#include "app/settings/position_log.h"
#include "platform/edition.h"

namespace {

using namespace e2e;

constexpr const char* kTitle = "FIELDNAV APPLICATION DEMONSTRATION";
// The input line of the dialogs at (25,8) and (20,8): screen row 12.
constexpr int kInputRow = 12;

// One data line of this edition, unmarked (the Mark field follows).
const std::regex kLineStart(fd::kEdition106
    ? R"(\d\d:\d\d:\d\d,\d\d, ?\d?\d\.\d{4},[NS],\d{3}, ?\d?\d\.\d{4},[EW],-?\d+\.\d,\d{3}\.\d,\d+\.\d,)"
    : R"(\d\d:\d\d:\d\d,[+-]\d+\.\d{5},[+-]\d+\.\d{5},-?\d+\.\d,\d{3}\.\d,\d+\.\d,)");

// The seconds from the time of fix of log line `a` to that of `b` (both
// "hh:mm:ss,...", within a day).
int secondsApart(const std::string& a, const std::string& b) {
  const auto seconds = [](const std::string& l) {
    return std::stoi(l.substr(0, 2)) * 3600 + std::stoi(l.substr(3, 2)) * 60 + std::stoi(l.substr(6, 2));
  };
  return (seconds(b) - seconds(a) + 86400) % 86400;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

class OnScreen : public ::testing::Test {
 protected:
  // `simulatorFaults`: more options of the simulator.
  void start(const std::string& simulatorFaults = "") {
    sim_ = std::make_unique<Simulator>(
        path("gps"), std::string("--start warm --warm-fix-delay 1") +
                         (fd::kEdition106 ? " --edition 106" : "") + simulatorFaults);
    term_ = std::make_unique<Terminal>(
        scratch_.dir, quote(fd::kEdition106 ? kFixdesk6 : kFixdesk) + " -c " + quote(path("gps")));
    ASSERT_TRUE(term_->waitFor(kTitle, 20)) << term_->screen();
  }
  void startWithConfig(const std::string& line, const std::string& simulatorFaults = "") {
    writeFile(config(), line);
    start(simulatorFaults);
  }
  void quit() {
    term_->keys("M-x");
    ASSERT_TRUE(term_->waitFor("EXITED rc=0")) << term_->screen();
    term_.reset();
    sim_.reset();
  }
  // Opens a menu with its Alt key and picks an item by its hot letter.
  void command(const char* altKey, const char* itemText, const char* letter) {
    term_->keys(altKey);
    ASSERT_TRUE(term_->waitFor(itemText)) << term_->screen();
    term_->keys(letter);
  }
  // Waits for the dialog titled `title` with `text` in its input line
  // (just inside the dialog's left frame; the window behind is inactive, so
  // the only double line on that row is the dialog's).
  void dialogShows(const std::string& title, const std::string& text) {
    ASSERT_TRUE(term_->waitFor(" " + title + " ")) << term_->screen();
    const std::string want = "\u2551   " + (text.empty() ? std::string(20, ' ') : text + " ");
    const bool shown = waitUntil([&] { return term_->line(kInputRow).find(want) != std::string::npos; }, 3);
    EXPECT_TRUE(shown) << "input line shows \"" << text << "\"\n" << term_->screen();
  }
  // Types `text` over the selected input and ends the dialog with Enter.
  void enter(const std::string& text) {
    term_->text(text);
    term_->keys("Enter");
  }
  // Waits for the box that says `text`, closes it with Enter, and waits
  // until it is gone.
  void closeBox(const std::string& text) {
    ASSERT_TRUE(term_->waitFor(text)) << term_->screen();
    term_->keys("Enter");
    ASSERT_TRUE(term_->waitGone(text)) << term_->screen();
  }
  // Esc followed at once by a key reads as Alt and that key: a pause after.
  void escape() {
    term_->keys("Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  void waitForPosition() {
    ASSERT_TRUE(term_->waitFor("' North", 20)) << term_->screen();
    ASSERT_TRUE(term_->waitFor("Time Of Fix:  ", 5));
  }
  void startLogging(const std::string& name) {
    command("M-l", "Start/Stop logging", "s");
    ASSERT_TRUE(term_->waitFor(" GPS Log File ")) << term_->screen();
    enter(name);
    ASSERT_TRUE(term_->waitFor("Logging Enabled")) << term_->screen();
  }
  void stopLogging() {
    command("M-l", "Start/Stop logging", "s");
    ASSERT_TRUE(term_->waitFor("Logging Disabled")) << term_->screen();
  }
  // The configuration file holds `text` (it is written just after the
  // dialog closes).
  void expectConfig(const std::string& text) {
    EXPECT_TRUE(waitUntil([&] { return readFile(config()) == text; }, 3)) << readFile(config());
  }
  // The interval and offset dialogs show `interval` and `offset`; Esc
  // leaves both (the offset dialog stores its text in the dialog's form).
  void settingsShown(const std::string& interval, const std::string& offset) {
    command("M-l", "Logging interval", "l");
    dialogShows("LOG Interval", interval);
    escape();
    ASSERT_TRUE(term_->waitGone(" LOG Interval ")) << term_->screen();
    command("M-o", "Local time offset", "l");
    dialogShows("Local Time Offset", offset);
    escape();
    ASSERT_TRUE(term_->waitGone(" Local Time Offset ")) << term_->screen();
  }
  std::string path(const std::string& name) const { return scratch_.dir + "/" + name; }
  std::string config() const { return path("FIXDESK.CFG"); }
  std::vector<std::string> logLines(const std::string& name) const { return lines(readFile(path(name))); }

  Scratch scratch_;
  std::unique_ptr<Simulator> sim_;
  std::unique_ptr<Terminal> term_;
};

TEST_F(OnScreen, LogsEveryIntervalAndAppendsAfterStopAndStart) {
  startWithConfig("2,00:00,FIXDESK.LOG");
  waitForPosition();
  startLogging("trip.log and more");  // the first word only
  ASSERT_TRUE(term_->waitFor("Location Logged", 5)) << term_->screen();
  ASSERT_TRUE(waitUntil([&] { return logLines("trip.log").size() >= 4; }, 8));
  EXPECT_TRUE(term_->waitGone("Location Logged", 3)) << "the notice stays one second";
  stopLogging();
  const auto first = logLines("trip.log");
  ASSERT_GE(first.size(), 4u);
  EXPECT_EQ(first[0] + "\n", logHeaderLine());
  for (std::size_t i = 1; i < first.size(); ++i) {
    SCOPED_TRACE(first[i]);
    EXPECT_TRUE(std::regex_match(first[i], kLineStart)) << "an unmarked line ends with the empty Mark field";
  }
  // Every 2 seconds: the times of fix of consecutive lines differ by 2,
  // whatever the phase of the fixes against the clock's second.
  for (std::size_t i = 2; i < first.size(); ++i)
    EXPECT_EQ(secondsApart(first[i - 1], first[i]), 2) << first[i - 1] << "\n" << first[i];
  expectConfig("2,00:00,trip.log\n");

  startLogging("trip.log");
  ASSERT_TRUE(waitUntil([&] { return logLines("trip.log").size() > first.size(); }, 6));
  stopLogging();
  const auto again = logLines("trip.log");
  EXPECT_EQ(std::count(again.begin(), again.end(), first[0]), 1) << "no second header";
  EXPECT_TRUE(std::equal(first.begin(), first.end(), again.begin())) << "appended";
  quit();
}

// Each second a line, each from the fix of its own second: none twice,
// none left out, though the fixes keep their own phase against the clock.
TEST_F(OnScreen, IntervalOneLogsEachFixOnce) {
  startWithConfig("1,00:00,FIXDESK.LOG");
  waitForPosition();
  startLogging("each.log");
  ASSERT_TRUE(waitUntil([&] { return logLines("each.log").size() >= 22; }, 40)) << readFile(path("each.log"));
  stopLogging();
  const auto log = logLines("each.log");
  for (std::size_t i = 2; i < log.size(); ++i)
    EXPECT_EQ(secondsApart(log[i - 1], log[i]), 1) << log[i - 1] << "\n" << log[i];
  quit();
}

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

TEST_F(OnScreen, MarksAPointWithTheTextAsTyped) {
  startWithConfig("600,00:00,marks.log");
  waitForPosition();
  term_->keys("M-m");
  ASSERT_TRUE(term_->waitFor("Marking is disabled")) << term_->screen();
  term_->keys("Enter");
  ASSERT_TRUE(term_->waitGone("Marking is disabled")) << term_->screen();

  startLogging("marks.log");
  term_->keys("M-m");
  dialogShows("Manual Marking", "");
  enter("pole 7, 100% sure %s");
  ASSERT_TRUE(term_->waitGone(" Manual Marking ")) << term_->screen();
  term_->keys("M-m");
  ASSERT_TRUE(term_->waitFor(" Manual Marking ")) << term_->screen();
  term_->text("dropped");
  escape();
  ASSERT_TRUE(term_->waitGone(" Manual Marking ")) << term_->screen();
  stopLogging();
  const auto log = logLines("marks.log");
  ASSERT_EQ(log.size(), 3u) << readFile(path("marks.log"));
  EXPECT_TRUE(std::regex_search(log[1], kLineStart, std::regex_constants::match_continuous)) << log[1];
  EXPECT_TRUE(log[1].ends_with(",pole 7, 100% sure %s")) << log[1];
  EXPECT_TRUE(log[2].ends_with(",")) << "a cancelled mark leaves an unmarked line: " << log[2];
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

TEST_F(OnScreen, AFailedLogFileNameLeavesTheSettingsForTheNextStart) {
  startWithConfig("9,-05:30,trip.log\n");
  command("M-l", "Start/Stop logging", "s");
  dialogShows("GPS Log File", "trip.log");
  enter("no/such/dir/x.log");
  closeBox("Could not open log file");
  dialogShows("GPS Log File", "");
  escape();
  ASSERT_TRUE(term_->waitGone(" GPS Log File ")) << term_->screen();
  EXPECT_TRUE(term_->waitFor("Logging Disabled", 2)) << term_->screen();
  expectConfig("9,-05:30,trip.log\n");
  quit();

  start();
  EXPECT_FALSE(term_->waitFor("Does Not Exist", 2)) << term_->screen();
  settingsShown("9", "-05:30");
  expectConfig("9, -05:30,trip.log\n");
  quit();
}

// Keys typed in one go: "abc" and Enter end the dialog with a 0, so it
// comes back, and what was typed after that Enter goes to the dialog that
// came back, in order.
TEST_F(OnScreen, KeysTypedAheadGoToTheDialogThatComesBack) {
  startWithConfig("5,00:00,FIXDESK.LOG");
  command("M-l", "Logging interval", "l");
  dialogShows("LOG Interval", "5");
  term_->keys("a b c Enter 7 Enter");
  ASSERT_TRUE(term_->waitGone(" LOG Interval ")) << term_->screen();
  expectConfig("7,00:00,FIXDESK.LOG\n");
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
  command("M-o", "Local time offset", "l");
  dialogShows("Local Time Offset", "-05:30");
  enter("5:75");
  closeBox("Local time offset must be");
  dialogShows("Local Time Offset", "-05:30");
  escape();
  ASSERT_TRUE(term_->waitGone(" Local Time Offset ")) << term_->screen();
  expectConfig("5, -05:30,FIXDESK.LOG\n");

  command("M-o", "Local time offset", "l");
  dialogShows("Local Time Offset", " -05:30");  // in the dialog's form now
  enter("-0:30");
  ASSERT_TRUE(term_->waitGone(" Local Time Offset ")) << term_->screen();
  expectConfig("5, -00:30,FIXDESK.LOG\n");
  quit();

  start();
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

TEST_F(OnScreen, DialogsAndTheConfigurationAfterARestart) {
  start();
  ASSERT_TRUE(term_->waitFor("FIXDESK.CFG Does Not Exist")) << term_->screen();
  term_->keys("Enter");
  ASSERT_TRUE(term_->waitGone("Does Not Exist")) << term_->screen();
  expectConfig("5,00:00,FIXDESK.LOG");

  command("M-l", "Logging interval", "l");
  dialogShows("LOG Interval", "5");
  enter("abc");
  dialogShows("LOG Interval", "0");
  escape();  // with 0 the dialog comes back
  dialogShows("LOG Interval", "0");
  enter("7");
  ASSERT_TRUE(term_->waitGone(" LOG Interval ")) << term_->screen();
  expectConfig("7,00:00,FIXDESK.LOG\n");

  command("M-o", "Local time offset", "l");
  dialogShows("Local Time Offset", "00:00");
  enter("24:00");
  closeBox("Local time offset must be");
  dialogShows("Local Time Offset", "00:00");
  enter("5");  // incomplete: the text shown stays as it was
  dialogShows("Local Time Offset", "00:00");
  enter("-5:30");
  ASSERT_TRUE(term_->waitGone(" Local Time Offset ")) << term_->screen();
  expectConfig("7, -05:30,FIXDESK.LOG\n");

  command("M-o", "Set PC clock", "s");  // only ever cancelled: tests leave the clock alone
  ASSERT_TRUE(term_->waitFor("PC clock will now be set")) << term_->screen();
  escape();
  ASSERT_TRUE(term_->waitGone("PC clock will now be set")) << term_->screen();
  quit();

  start();
  EXPECT_FALSE(term_->waitFor("Does Not Exist", 2)) << term_->screen();
  settingsShown("7", "-05:30");  // the reader skips the blank
  expectConfig("7, -05:30,FIXDESK.LOG\n");
  quit();
}

}  // namespace
