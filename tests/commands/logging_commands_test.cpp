#include "app/log/logging_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <vector>

#include "app/settings/config_file.h"
#include "fakes.h"
#include "tests/support/file_size_limit.h"

namespace {

using fakes::Answer;
using fakes::kAsShown;
constexpr auto kFile = InputDialog::kLogFile;
constexpr auto kMark = InputDialog::kMark;

struct Logging : fakes::CommandTest {
  fakes::LogWindow window;
  LoggingCommands commands{settings, ui};
  LoggingCommands::Clock::time_point now{};  // moved by hand

  Logging() { commands.showOn(window, window); }
  std::string log(const char* name = "FIXDESK.LOG") const { return dir.file(name); }
  std::optional<std::string> logFile(const char* name = "FIXDESK.LOG") const {
    return fakes::slurp(log(name));
  }
  // Starts logging into `name` in the test's directory.
  void start(const char* name = "FIXDESK.LOG") {
    const std::string path = log(name);
    settings.logFileName = path;
    ui.script = {{kFile, kAsShown, cmOK}};
    commands.toggleLogging();
    ASSERT_TRUE(commands.logOpen());
  }
  // `n` seconds, each with a new fix just before its step.
  void seconds(int n) {
    for (int i = 0; i < n; ++i) {
      now += std::chrono::seconds(1);
      window.fix += 1;
      commands.everyCall(now);
      commands.loggingSecond(now);
    }
  }
  std::string header() const { return logHeaderLine(); }
};

TEST_F(Logging, StartDialogLoop) {
  const std::string good = log("TRIP.LOG");
  const std::string bad = dir.file("missing/X.LOG");
  // The longest name the configuration file takes, in the test's directory.
  const std::string longest = dir.file(std::string(kLogFileNameMax - dir.path().size() - 1, 'B'));
  const std::string control = dir.file("\x19\a\x86X\x05");
  const struct {
    const char* legend;
    std::vector<Answer> answers;
    std::vector<std::string> shown;
    bool on;
    std::string name;  // in the settings and the configuration file
    std::vector<std::string> boxes;  // a part of each box's text
  } rows[] = {
      {"Esc leaves logging off", {{kFile, kAsShown, cmCancel}}, {"FIXDESK.LOG"}, false, "FIXDESK.LOG", {}},
      {"the first word is the name", {{kFile, "  " + good + " and more", cmOK}}, {"FIXDESK.LOG"}, true, good, {}},
      {"no word: shown again",
       {{kFile, "   ", cmOK}, {kFile, kAsShown, cmCancel}},
       {"FIXDESK.LOG", "FIXDESK.LOG"},
       false,
       "FIXDESK.LOG",
       {}},
      {"a file that cannot be made: said, the line emptied; Esc keeps the last good name",
       {{kFile, bad, cmOK}, {kFile, kAsShown, cmCancel}},
       {"FIXDESK.LOG", ""},
       false,
       "FIXDESK.LOG",
       {"Could not open log file"}},
      {"a file that cannot be made, then one that can",
       {{kFile, bad, cmOK}, {kFile, good, cmOK}},
       {"FIXDESK.LOG", ""},
       true,
       good,
       {"Could not open log file"}},
      {"a name of 79 characters is taken", {{kFile, longest, cmOK}}, {"FIXDESK.LOG"}, true, longest, {}},
      {"a name beyond 79 characters: said, shown again",
       {{kFile, longest + "B", cmOK}, {kFile, kAsShown, cmCancel}},
       {"FIXDESK.LOG", "FIXDESK.LOG"},
       false,
       "FIXDESK.LOG",
       {"longer than 79 characters"}},
      {"a name with control bytes: said, shown again, no file made",
       {{kFile, control, cmOK}, {kFile, kAsShown, cmCancel}},
       {"FIXDESK.LOG", "FIXDESK.LOG"},
       false,
       "FIXDESK.LOG",
       {"control character"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    settings.logFileName = "FIXDESK.LOG";
    ui.shown.clear();
    ui.boxes.clear();
    ui.script.assign(r.answers.begin(), r.answers.end());
    commands.toggleLogging();
    EXPECT_EQ(ui.shown, r.shown);
    EXPECT_EQ(commands.logging(), r.on);
    EXPECT_EQ(commands.logOpen(), r.on);
    EXPECT_EQ(settings.logFileName, r.name);
    ASSERT_EQ(ui.boxes.size(), r.boxes.size());
    for (std::size_t i = 0; i < r.boxes.size(); ++i)
      EXPECT_NE(ui.boxes[i].find(r.boxes[i]), std::string::npos) << ui.boxes[i];
    EXPECT_EQ(fakes::slurp(settings.configPath), "5,00:00," + r.name + "\n")
        << "stored also when cancelled";
    EXPECT_FALSE(fakes::slurp(control));
    if (r.on) {
      EXPECT_EQ(fakes::slurp(r.name), header());
      commands.toggleLogging();  // stop
      EXPECT_FALSE(commands.logging());
      EXPECT_FALSE(commands.logOpen());
    }
  }
}

TEST_F(Logging, StopAndStartAgainAppendsWithoutASecondHeader) {
  start();
  seconds(5);
  commands.toggleLogging();
  start();
  seconds(5);
  const std::string line = window.line() + "\n";
  EXPECT_EQ(logFile(), header() + line + line);
}

TEST_F(Logging, IntervalStep) {
  // One row per second: the notices that second and the lines in the file.
  settings.logInterval = 3;
  seconds(4);
  EXPECT_TRUE(window.notices.empty()) << "no countdown while no log file is open";
  start();
  window.shown.reset();
  seconds(3);
  EXPECT_EQ(logFile(), header()) << "no line before the first position";
  window.shown = fakes::localTime(10);
  const std::string a = window.line() + "\n";
  window.notices.clear();
  seconds(7);
  EXPECT_EQ(window.notices,
            (std::vector<std::string>{"clear", "show", "clear", "show", "clear"}))
      << "the notice stays one second";
  EXPECT_EQ(logFile(), header() + a + a);
  EXPECT_EQ(commands.countdown(), 2);

  settings.logInterval = 5;  // counted from the next second
  seconds(4);
  EXPECT_EQ(logFile(), header() + a + a);
  seconds(1);
  EXPECT_EQ(logFile(), header() + a + a + a);
  seconds(4);
  EXPECT_EQ(logFile(), header() + a + a + a);
  seconds(1);
  EXPECT_EQ(logFile(), header() + a + a + a + a);

  commands.toggleLogging();  // logging off
  seconds(5);
  EXPECT_EQ(logFile(), header() + a + a + a + a);
  EXPECT_TRUE(ui.laterBoxes.empty());
}

TEST_F(Logging, IntervalOfZeroOrLessNeverLogsUntilChanged) {
  settings.logInterval = 1;
  start();
  seconds(1);
  const std::string one = header() + window.line() + "\n";
  EXPECT_EQ(logFile(), one);
  settings.logInterval = -3;
  seconds(100);
  EXPECT_EQ(logFile(), one);
  settings.logInterval = 2;
  seconds(2);
  EXPECT_EQ(logFile(), one + window.line() + "\n");
}

// A new interval counts from the second after it was set, also when the
// old one had most of its countdown left, and across Stop/Start logging.
TEST_F(Logging, ANewIntervalAppliesFromTheNextSecond) {
  settings.logInterval = 32767;
  start();
  seconds(10);
  EXPECT_EQ(logFile(), header());
  settings.logInterval = 2;
  seconds(2);
  const std::string line = window.line() + "\n";
  EXPECT_EQ(logFile(), header() + line);
  settings.logInterval = 600;
  seconds(5);
  commands.toggleLogging();  // stop
  settings.logInterval = 3;
  start();
  seconds(3);
  EXPECT_EQ(logFile(), header() + line + line);
}

// The disk is full (a child process whose files cannot grow): shown once,
// never "Location Logged" for a line that is not on disk, logging stays on,
// and once there is room the next line stands on its own.
TEST_F(Logging, WriteFailureIsShownOnceAndLoggingGoesOn) {
  settings.logInterval = 1;
  const std::string report = fdtest::inChildWithFileSizeLimit(header().size() + 3, [&] {
    start();
    seconds(3);
    std::string out = std::to_string(ui.laterBoxes.size()) + " box(es)";
    if (!ui.laterBoxes.empty()) out += ": " + ui.laterBoxes[0];
    out += "|shown " + std::to_string(std::count(window.notices.begin(), window.notices.end(), "show"));
    out += commands.logging() ? "|on" : "|off";
    fdtest::setFileSizeLimit(RLIM_INFINITY);
    seconds(1);
    out += "|shown " + std::to_string(std::count(window.notices.begin(), window.notices.end(), "show"));
    return out;
  });
  const std::string box = std::string("\003Log file write failed !!\n\n") + log() + ": " + std::strerror(EFBIG);
  EXPECT_EQ(report, "1 box(es): " + box + "|shown 0|on|shown 1");
  EXPECT_EQ(logFile(), header() + window.line() + "\n") << "only whole lines";
}

TEST_F(Logging, RemovedLogFileIsStartedAgainAndSaid) {
  settings.logInterval = 1;
  start();
  seconds(1);
  ASSERT_EQ(std::rename(log().c_str(), log("OLD.LOG").c_str()), 0);
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir("/"), 0) << "a later change of directory does not move the log";
  seconds(1);
  ASSERT_EQ(chdir(here), 0);
  const std::string line = window.line() + "\n";
  EXPECT_EQ(logFile("OLD.LOG"), header() + line);
  EXPECT_EQ(logFile(), header() + line);
  ASSERT_EQ(ui.laterBoxes.size(), 1u);
  EXPECT_NE(ui.laterBoxes[0].find("removed"), std::string::npos);
  seconds(1);
  EXPECT_EQ(logFile(), header() + line + line);
  EXPECT_EQ(ui.laterBoxes.size(), 1u);
}

// The fixes come once a second at their own phase, the steps on whole
// seconds. What one run of `seconds` seconds logs: the number of each fix,
// in order. Each fix's line names it (its time: n seconds after midnight);
// fix n arrives at n seconds
// plus `phaseMs` plus the next of `jitterMs`. At a step the idle call comes
// first, as in the pacing; `missing` fixes never come.
struct FixStream {
  int phaseMs;
  // Used in turn by fix number, modulo its length, so it must hold at least one value.
  std::vector<int> jitterMs;
  std::vector<int> missing = {};
};

std::vector<int> loggedFixes(const std::string& text) {
  std::vector<int> out;
  int hours = 0, minutes = 0, seconds = 0;
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
    if (std::sscanf(text.c_str() + at + 1, "%d:%d:%d,", &hours, &minutes, &seconds) == 3)
      out.push_back((hours * 60 + minutes) * 60 + seconds);
  return out;
}

// `seconds` seconds of `stream` logged at `interval` from a fresh start.
std::vector<int> logStream(int interval, const FixStream& stream, int seconds) {
  fakes::TempDir dir;
  MonitorSettings settings;
  settings.configPath = dir.file("FIXDESK.CFG");
  settings.logFileName = dir.file("P.LOG");
  settings.logInterval = interval;
  fakes::Ui ui;
  fakes::LogWindow window;
  LoggingCommands commands{settings, ui};
  commands.showOn(window, window);
  ui.script = {{kFile, kAsShown, cmOK}};
  commands.toggleLogging();
  EXPECT_TRUE(commands.logOpen());
  std::multimap<int, int> events;  // ms -> fix number, or -1 for a step
  for (int n = 0; n <= seconds; ++n) {
    if (std::find(stream.missing.begin(), stream.missing.end(), n) == stream.missing.end())
      events.emplace(n * 1000 + stream.phaseMs + stream.jitterMs[n % stream.jitterMs.size()], n);
    if (n > 0) events.emplace(n * 1000, -1);
  }
  for (const auto& [ms, n] : events) {
    const auto now = LoggingCommands::Clock::time_point{} + std::chrono::milliseconds(ms);
    if (n >= 0) {
      window.fix = static_cast<float>(400000 + n);
      window.shown = fakes::localTime(0, n / 60, n % 60);
    }
    commands.everyCall(now);
    if (n < 0) commands.loggingSecond(now);
  }
  commands.close();
  return loggedFixes(fakes::slurp(settings.logFileName).value_or(""));
}

// In the first row fix 3 comes at 3040 ms, fix 4 at 3960 and fix 5 at 5005. The steps at 4000 and
// 5000 both find fix 4 as the newest, so logging the newest line at each step would lose fix 3 and
// write fix 4 twice.
const struct {
  const char* legend;
  FixStream stream;
} kPhaseRows[] = {
    {"on the step, either side of it", {0, {0, 20, -20, 40, -40, 5, -5, -30}}},
    {"just after the step", {30, {0, -50, 40, -60, 10, 20}}},
    {"just before the step", {970, {0, 50, -40, 60, -10}}},
    {"mid second", {500, {0, 60, -60, 30, -30, 90, -90}}},
    {"a quarter in", {250, {0, -200, 200, 100}}},
    {"steady", {700, {0}}},
};

TEST(LogPhases, IntervalOneLogsEveryFixOnce) {
  for (const auto& row : kPhaseRows) {
    SCOPED_TRACE(row.legend);
    const std::vector<int> fixes = logStream(1, row.stream, 60);
    // ASSERT, because front() and back() below need a list that is not empty. Up to three of the
    // 61 fixes may be lost at the ends of the run.
    ASSERT_GE(fixes.size(), 58u) << ::testing::PrintToString(fixes);
    EXPECT_LE(fixes.front(), 2);
    EXPECT_GE(fixes.back(), 59);
    for (std::size_t i = 1; i < fixes.size(); ++i)
      EXPECT_EQ(fixes[i], fixes[i - 1] + 1) << "after fix " << fixes[i - 1];
  }
}

TEST(LogPhases, LongerIntervalsKeepTheirSecondsOfFix) {
  for (int interval : {2, 5}) {
    for (const auto& row : kPhaseRows) {
      SCOPED_TRACE(std::string(row.legend) + ", interval " + std::to_string(interval));
      const std::vector<int> fixes = logStream(interval, row.stream, 60);
      // The differences below would also hold for a list of one, so the count is checked too: at
      // least 29 lines at interval 2 and 11 at interval 5.
      EXPECT_GE(fixes.size(), 60u / interval - 1);
      for (std::size_t i = 1; i < fixes.size(); ++i)
        EXPECT_EQ(fixes[i], fixes[i - 1] + interval) << "after fix " << fixes[i - 1];
    }
  }
}

// No fix for three seconds: nothing is written twice in the gap, and the
// fixes after it are logged again, each once.
TEST(LogPhases, AGapInTheFixesRepeatsNothing) {
  for (const auto& row : kPhaseRows) {
    SCOPED_TRACE(row.legend);
    FixStream stream = row.stream;
    stream.missing = {20, 21, 22};
    const std::vector<int> fixes = logStream(1, stream, 40);
    for (std::size_t i = 1; i < fixes.size(); ++i) {
      EXPECT_GT(fixes[i], fixes[i - 1]);
      // A jump is allowed only straight after fix 19, the last one before the gap.
      EXPECT_TRUE(fixes[i] == fixes[i - 1] + 1 || fixes[i - 1] == 19) << "after fix " << fixes[i - 1];
    }
    // Shows that logging resumed; a log that stopped at fix 19 would pass the checks in the loop.
    EXPECT_GE(fixes.back(), 39);
  }
}

// The fix a line is due for is lost (its packet dropped): the line takes
// the next fix that comes, before the next line is due, and the lines after
// it keep their seconds of fix. No line is lost, none written twice.
TEST(LogPhases, ALateFixStillGetsItsLine) {
  for (const auto& row : kPhaseRows) {
    SCOPED_TRACE(row.legend);
    const std::vector<int> all = logStream(7, row.stream, 60);
    ASSERT_GE(all.size(), 6u) << ::testing::PrintToString(all);
    FixStream stream = row.stream;
    stream.missing = {all[2]};
    const std::vector<int> late = logStream(7, stream, 60);
    std::vector<int> want = all;
    want[2] += 1;  // the next fix after the lost one; the others on their seconds
    EXPECT_EQ(late, want);
  }
}

TEST_F(Logging, Marking) {
  const struct {
    const char* legend;
    bool logging;
    bool position;
    std::vector<Answer> answers;
    const char* box;   // null: none
    const char* mark;  // what follows the line in the file; null: no line
  } rows[] = {
      {"without logging", false, true, {}, kMarkingDisabled, nullptr},
      {"before the first position", true, false, {}, kNoPositionForMark, nullptr},
      {"cancelled: an unmarked line", true, true, {{kMark, "pole", cmCancel}}, nullptr, "\n"},
      {"percent signs written as typed", true, true, {{kMark, "pole 7: 100% %s%n", cmOK}}, nullptr,
       "pole 7: 100% %s%n\n"},
      {"a comma quotes the field", true, true, {{kMark, "pole 7, north", cmOK}}, nullptr,
       "\"pole 7, north\"\n"},
      {"quotes doubled inside", true, true, {{kMark, "the \"old\" oak", cmOK}}, nullptr,
       "\"the \"\"old\"\" oak\"\n"},
      {"the locale's bytes as they come", true, true, {{kMark, "caf\u00E9 5\u00B0", cmOK}}, nullptr,
       "caf\u00E9 5\u00B0\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    fakes::TempDir own;
    settings.logFileName = own.file("M.LOG");
    if (r.logging) {
      ui.script = {{kFile, kAsShown, cmOK}};
      commands.toggleLogging();
    }
    window.shown = r.position ? std::optional<TimeOfDay>(fakes::localTime(11)) : std::nullopt;
    ui.boxes.clear();
    ui.shown.clear();
    bool flagWhileOpen = true;
    ui.whileOpen = [&] { flagWhileOpen = commands.logging(); };
    ui.script.assign(r.answers.begin(), r.answers.end());
    commands.mark();
    ui.whileOpen = nullptr;
    EXPECT_EQ(ui.boxes, r.box ? std::vector<std::string>{r.box} : std::vector<std::string>{});
    EXPECT_EQ(commands.logging(), r.logging) << "logging as before";
    if (!r.answers.empty()) {
      EXPECT_EQ(ui.shown, std::vector<std::string>{""}) << "the mark text starts empty";
      EXPECT_TRUE(flagWhileOpen) << "logging goes on while the dialog is open";
    }
    if (r.logging) {
      EXPECT_EQ(fakes::slurp(own.file("M.LOG")), header() + (r.mark ? window.line() + r.mark : ""));
      commands.toggleLogging();
    }
  }
}

// The interval lines go on while the mark dialog is open, each whole; the
// marked line (the position when the mark was asked for) follows whole when
// the dialog closes.
TEST_F(Logging, IntervalLinesGoOnWhileAMarkIsTyped) {
  settings.logInterval = 1;
  start();
  window.shown = fakes::localTime(2);
  const std::string p2 = window.line() + "\n";
  window.shown = fakes::localTime(1);
  const std::string p1 = window.line();
  std::vector<std::string> whileOpen;
  ui.whileOpen = [&] {
    window.shown = fakes::localTime(2);
    for (int i = 0; i < 3; ++i) {
      seconds(1);
      whileOpen.push_back(logFile().value_or(""));
    }
  };
  ui.script = {{kMark, "pole 7", cmOK}};
  commands.mark();
  ASSERT_EQ(whileOpen.size(), 3u);
  for (std::size_t i = 0; i < whileOpen.size(); ++i) {
    SCOPED_TRACE(i);
    std::string lines;
    for (std::size_t k = 0; k <= i; ++k) lines += p2;
    EXPECT_EQ(whileOpen[i], header() + lines) << "no half line while the dialog is open";
  }
  EXPECT_EQ(logFile(), header() + p2 + p2 + p2 + p1 + "pole 7\n");
}

}  // namespace
