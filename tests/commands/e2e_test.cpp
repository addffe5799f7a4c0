// Logging, marking and the settings dialogs as a user sees them (see
// on_screen.h).
#include <algorithm>

#include "app/log/position_log.h"
#include "tests/commands/on_screen.h"

namespace {

using namespace onscreen;

TEST_F(OnScreen, LogsEveryIntervalAndAppendsAfterStopAndStart) {
  startWithConfig("2,00:00,FIXDESK.LOG");
  waitForPosition();
  startLogging("trip.log and more");  // the first word only
  // The notice stands a second: the pane's log keeps it.
  ASSERT_TRUE(waitUntil([&] { return term_->timesWritten("Location Logged") > 0; }, 5)) << term_->screen();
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
  escape(" Manual Marking ");
  stopLogging();
  const auto log = logLines("marks.log");
  ASSERT_EQ(log.size(), 3u) << readFile(path("marks.log"));
  EXPECT_TRUE(std::regex_search(log[1], kLineStart, std::regex_constants::match_continuous)) << log[1];
  EXPECT_TRUE(log[1].ends_with(",\"pole 7, 100% sure %s\"")) << "one Mark field: " << log[1];
  EXPECT_TRUE(log[2].ends_with(",")) << "a cancelled mark leaves an unmarked line: " << log[2];
  quit();
}

// A log name and a mark with accents, a degree and a euro sign, a comma
// and quotes reach the files as typed, in the locale's UTF-8: the log is
// made under that name, the configuration keeps it for the dialog, a CSV
// reader (Python's, which takes the file as UTF-8) finds every line's
// fields and the mark as typed.
TEST_F(OnScreen, ALogNameAndAMarkReachTheFilesAsTyped) {
  const std::string name = "caf\u00E9.log";
  const std::string mark = "Caf\u00E9 \"Au Pont\", 5\u00B0 N, 3 \u20AC";
  startWithConfig("600,00:00,FIXDESK.LOG");
  waitForPosition();
  startLogging(name);
  expectConfig("600,00:00," + name + "\n");
  term_->keys("M-m");
  dialogShows("Manual Marking", "");
  enter(mark);
  ASSERT_TRUE(term_->waitGone(" Manual Marking ")) << term_->screen();
  stopLogging();
  const std::string script =
      "import csv, sys\n"
      "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
      "    for row in csv.reader(f): print(len(row), row[-1], sep='|')\n";
  const std::string fields = fd::kEdition106 ? "11" : "7";
  EXPECT_EQ(run("python3 -c " + quote(script) + " " + quote(path(name)) + " 2>&1"),
            fields + "|Mark\n" + fields + "|" + mark + "\n")
      << readFile(path(name));
  command("M-l", "Start/Stop logging", "s");
  dialogShows("GPS Log File", name);
  escape(" GPS Log File ");
  quit();
}

TEST_F(OnScreen, AFailedLogFileNameLeavesTheSettingsForTheNextStart) {
  startWithConfig("9,-05:30,trip.log\n");
  command("M-l", "Start/Stop logging", "s");
  dialogShows("GPS Log File", "trip.log");
  enter("no/such/dir/x.log");
  closeBox("Could not open log file");
  dialogShows("GPS Log File", "");
  escape(" GPS Log File ");
  EXPECT_TRUE(term_->waitFor("Logging Disabled", 2)) << term_->screen();
  expectConfig("9,-05:30,trip.log\n");
  quit();

  start();
  settingsShown("9", "-05:30");
  EXPECT_EQ(term_->timesWritten("Does Not Exist"), 0u) << "a notice of a missing configuration";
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
  // With 0 the dialog comes back. Its label row, not its title: the title
  // shares a row with the live longitude, whose updates may write it again
  // before the Esc was taken (an Esc and a "7" soon after read as Alt-7).
  escape("Log Interval (seconds):", true);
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
  escape("PC clock will now be set");
  quit();

  start();
  settingsShown("7", "-05:30");  // the reader skips the blank
  EXPECT_EQ(term_->timesWritten("Does Not Exist"), 0u) << "a notice of a missing configuration";
  expectConfig("7, -05:30,FIXDESK.LOG\n");
  quit();
}

// The clock is set in UTC from GPS time, whatever the local time offset and
// the system's time zone, to the time at the moment it is set. The program
// runs under strace, which answers its clock call with an injected refusal:
// the machine's clock is never changed.
TEST_F(OnScreen, SetPcClockSetsUtcFromGpsTimeAtTheMomentOfTheCall) {
  writeFile(config(), "5,-05:30,FIXDESK.LOG");
  const std::string calls = path("clock-calls");
  // A minute before midnight, so that the date changes too.
  constexpr double kSimStart = 1797983940;  // 2026-12-22 23:59:00 UTC
  // (The leak check of a sanitized build cannot run under a tracer.)
  start(" --start-time 1797983940",
        "TZ=UTC ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -ttt -o " +
            quote(calls) + " -e trace=clock_settime -e inject=clock_settime:error=EPERM ");
  waitForPosition();
  command("M-o", "Set PC clock", "s");
  ASSERT_TRUE(term_->waitFor("UTC from GPS")) << term_->screen();
  term_->keys("Enter");
  ASSERT_TRUE(term_->waitFor("Operation not permitted")) << term_->screen();
  EXPECT_NE(term_->screen().find("Error setting PC time/date"), std::string::npos) << term_->screen();
  // "<pid> <when> clock_settime(CLOCK_REALTIME, {tv_sec=S, tv_nsec=N}) = -1 EPERM ... (INJECTED)"
  const std::string traced = readFile(calls);
  const std::regex call(
      R"((\d+\.\d+) clock_settime\(CLOCK_REALTIME, \{tv_sec=(\d+), tv_nsec=(\d+)\}\) = -1 EPERM.*INJECTED)");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(traced, m, call)) << traced;
  // The simulator's UTC when the call was made, from when its clock started.
  const double called = std::stod(m[1].str());
  const double setTo = static_cast<double>(std::stoll(m[2].str())) + std::stod(m[3].str()) / 1e9;
  EXPECT_GE(setTo, kSimStart + called - simTo_ - 0.1) << traced;
  EXPECT_LE(setTo, kSimStart + called - simFrom_ + 0.1) << traced;
  term_->keys("Enter");
  ASSERT_TRUE(term_->waitGone("Operation not permitted")) << term_->screen();
  quit();
}

}  // namespace
