#include "app/settings/logging_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/settings/config_file.h"
#include "fakes.h"

namespace {

using fakes::Answer;
using fakes::kAsShown;
constexpr auto kFile = InputDialog::kLogFile;
constexpr auto kMark = InputDialog::kMark;

struct Logging : fakes::CommandTest {
  LoggingCommands commands{settings, ui, window};

  Logging() { window.line = "14:03:07,-33.50000,+151.25000,328.1,005.0,22.4,"; }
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
  void seconds(int n) {
    for (int i = 0; i < n; ++i) commands.loggingSecond();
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
    EXPECT_EQ(window.flag, r.on);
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
      EXPECT_FALSE(window.flag);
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
  const std::string line = *window.line + "\n";
  EXPECT_EQ(logFile(), header() + line + line);
}

TEST_F(Logging, IntervalStep) {
  // One row per second: the notices that second and the lines in the file.
  settings.logInterval = 3;
  settings.logCountdown = 3;
  seconds(4);
  EXPECT_TRUE(window.notices.empty()) << "no countdown while no log file is open";
  start();
  window.line.reset();
  seconds(3);
  EXPECT_EQ(logFile(), header()) << "no line before the first position";
  window.line = "A,";
  window.notices.clear();
  seconds(7);
  EXPECT_EQ(window.notices,
            (std::vector<std::string>{"clear", "show", "clear", "show", "clear"}))
      << "the notice stays one second";
  EXPECT_EQ(logFile(), header() + "A,\nA,\n");
  EXPECT_EQ(settings.logCountdown, 2);

  settings.logInterval = 5;  // after the current countdown has run out
  seconds(2);
  EXPECT_EQ(logFile(), header() + "A,\nA,\nA,\n");
  seconds(4);
  EXPECT_EQ(logFile(), header() + "A,\nA,\nA,\n");
  seconds(1);
  EXPECT_EQ(logFile(), header() + "A,\nA,\nA,\nA,\n");

  window.flag = false;  // logging flag off (a mark dialog is open)
  seconds(5);
  EXPECT_EQ(logFile(), header() + "A,\nA,\nA,\nA,\n");
  EXPECT_TRUE(ui.laterBoxes.empty());
}

TEST_F(Logging, IntervalOfZeroOrLessNeverLogsUntilChanged) {
  settings.logInterval = 1;
  settings.logCountdown = 1;
  start();
  settings.logInterval = -3;
  seconds(1);  // runs out, takes up -3
  const std::string one = header() + *window.line + "\n";
  EXPECT_EQ(logFile(), one);
  seconds(100);
  EXPECT_EQ(logFile(), one);
  settings.logInterval = 2;
  seconds(2);
  EXPECT_EQ(logFile(), one + *window.line + "\n");
}

TEST_F(Logging, WriteFailureIsShownOnceAndLoggingGoesOn) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  settings.logInterval = 1;
  settings.logCountdown = 1;
  settings.logFileName = "/dev/full";
  ui.script = {{kFile, kAsShown, cmOK}};
  commands.toggleLogging();
  ASSERT_TRUE(commands.logOpen());
  seconds(3);
  ASSERT_EQ(ui.laterBoxes.size(), 1u) << "shown once while it keeps failing";
  EXPECT_NE(ui.laterBoxes[0].find("/dev/full"), std::string::npos);
  EXPECT_EQ(std::count(window.notices.begin(), window.notices.end(), "show"), 0)
      << "never \"Location Logged\" for a line that is not on disk";
  EXPECT_TRUE(window.flag) << "logging stays on";
}

TEST_F(Logging, RemovedLogFileIsStartedAgainAndSaid) {
  settings.logInterval = 1;
  settings.logCountdown = 1;
  start();
  seconds(1);
  ASSERT_EQ(std::rename(log().c_str(), log("OLD.LOG").c_str()), 0);
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir("/"), 0) << "a later change of directory does not move the log";
  seconds(1);
  ASSERT_EQ(chdir(here), 0);
  const std::string line = *window.line + "\n";
  EXPECT_EQ(logFile("OLD.LOG"), header() + line);
  EXPECT_EQ(logFile(), header() + line);
  ASSERT_EQ(ui.laterBoxes.size(), 1u);
  EXPECT_NE(ui.laterBoxes[0].find("removed"), std::string::npos);
  seconds(1);
  EXPECT_EQ(logFile(), header() + line + line);
  EXPECT_EQ(ui.laterBoxes.size(), 1u);
}

TEST_F(Logging, Marking) {
  const struct {
    const char* legend;
    bool logging;
    bool position;
    std::vector<Answer> answers;
    const char* box;    // null: none
    const char* lines;  // after the header
  } rows[] = {
      {"without logging", false, true, {}, kMarkingDisabled, ""},
      {"before the first position", true, false, {}, kNoPositionForMark, ""},
      {"cancelled: an unmarked line", true, true, {{kMark, "pole", cmCancel}}, nullptr, "L,\n"},
      {"comma and percent written as typed", true, true, {{kMark, "pole 7, 100% %s%n", cmOK}}, nullptr,
       "L,pole 7, 100% %s%n\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    fakes::TempDir own;
    settings.logFileName = own.file("M.LOG");
    if (r.logging) {
      ui.script = {{kFile, kAsShown, cmOK}};
      commands.toggleLogging();
    }
    window.line = r.position ? std::optional<std::string>("L,") : std::nullopt;
    ui.boxes.clear();
    ui.shown.clear();
    bool flagWhileOpen = true;
    ui.whileOpen = [&] { flagWhileOpen = window.flag; };
    ui.script.assign(r.answers.begin(), r.answers.end());
    commands.mark();
    ui.whileOpen = nullptr;
    EXPECT_EQ(ui.boxes, r.box ? std::vector<std::string>{r.box} : std::vector<std::string>{});
    EXPECT_EQ(window.flag, r.logging) << "logging as before";
    if (!r.answers.empty()) {
      EXPECT_EQ(ui.shown, std::vector<std::string>{""}) << "the mark text starts empty";
      EXPECT_FALSE(flagWhileOpen) << "no interval line while the dialog is open";
    }
    if (r.logging) {
      EXPECT_EQ(fakes::slurp(own.file("M.LOG")), header() + r.lines);
      commands.toggleLogging();
    }
  }
}

}  // namespace
