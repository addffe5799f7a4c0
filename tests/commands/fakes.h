// Scripted dialogs and a monitor window for the command tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/log/position_log.h"
#include "app/monitor/fix_view.h"
#include "app/monitor/monitor_screen.h"
#include "app/settings/command_context.h"
#include "app/base/commands.h"
#include "sensor/convert.h"
#include "tests/support/temp_dir.h"

namespace fakes {

// One answer of a dialog: what the operator types and how it ends. The
// answer owns its text, so a row may build it from a temporary.
struct Answer {
  InputDialog which;
  std::optional<std::string> typed;  // kAsShown: the text is left as shown
  int16_t command;                   // cmOK or cmCancel
};
inline constexpr std::nullopt_t kAsShown = std::nullopt;

// The script ran out: the command under test asked for more dialogs than
// the test expected (it would loop forever).
struct ScriptEnded {};

class Ui : public CommandUi {
 public:
  std::deque<Answer> script;
  std::vector<std::string> shown;        // the input line's text as each dialog opened
  std::vector<std::string> boxes;        // error boxes, in order
  std::vector<std::string> laterBoxes;   // error boxes from the once-per-second step
  std::vector<std::string> warnings;
  int16_t warningAnswer = cmOK;
  bool stopped = false;                  // a stop was asked for
  std::function<void()> whileOpen;       // runs inside every input dialog

  int16_t runInputDialog(InputDialog which, std::string& inputBuffer) override {
    if (script.empty()) {
      ADD_FAILURE() << "no more dialogs expected";
      throw ScriptEnded{};
    }
    const Answer a = script.front();
    script.pop_front();
    EXPECT_EQ(static_cast<int>(which), static_cast<int>(a.which));
    // The input line holds no more than its length, as the real one.
    inputBuffer.resize(std::min(inputBuffer.size(), kInputTextMax));
    shown.push_back(inputBuffer);
    if (whileOpen) whileOpen();
    if (a.typed) inputBuffer = a.typed->substr(0, kInputTextMax);
    return a.command;
  }
  // The typed text stands for the bytes the file gets.
  int16_t runLocaleDialog(InputDialog which, std::string& text) override {
    return runInputDialog(which, text);
  }
  void errorBox(std::string_view text) override { boxes.emplace_back(text); }
  int16_t warningBox(std::string_view text) override {
    warnings.emplace_back(text);
    return warningAnswer;
  }
  void laterErrorBox(std::string_view text) override { laterBoxes.emplace_back(text); }
  bool stopRequested() override { return stopped; }
};

// The local time of a fix as its line shows it.
inline TimeOfDay localTime(int hours, int minutes = 0, int seconds = 0) {
  return TimeOfDay{static_cast<int16_t>(hours), static_cast<int16_t>(minutes), static_cast<float>(seconds), 3};
}

// The monitor window as the log sees it: the latest fix, read-only, and the
// notices written where the window shows them. The fix is 33.5 degrees
// south, 151.25 east, 100 m, course 5 degrees, 10 m/s; a test sets which
// fix it is (its time of fix) apart from the time its line shows.
class LogWindow final : public monitor::FixView, public monitor::MonitorOutput {
 public:
  std::optional<TimeOfDay> shown = TimeOfDay{14, 3, 7.9f, 3};  // none: no position read yet
  float fix = 0;                     // seconds into the week: which fix it is
  bool stale = false;
  std::vector<std::string> notices;  // "clear" / "show"

  LogWindow() {
    record_.position.latitude = -33.5 / GPS_DEG_PER_RAD;
    record_.position.longitude = 151.25 / GPS_DEG_PER_RAD;
    record_.latitude = DegMin{-33, -30.0};
    record_.longitude = DegMin{151, 15.0};
    record_.position.altitude = 100.0;
    course_.true_course = 5.0f;
    course_.speed = 10.0f;
  }
  // The line of the fix as it stands, without its line end.
  std::string line() const { return formatLogFields(logFixOf(*position(), course_)); }

  const PositionDisplayRecord* position() const override {
    if (!shown) return nullptr;
    record_.time_of_fix = *shown;
    record_.position.time_of_fix = fix;
    return &record_;
  }
  bool positionStale() const override { return stale; }
  const CourseSpeedRecord& lastCourseSpeed() const override { return course_; }
  void write(const monitor::ScreenText& t) override {
    EXPECT_EQ(t.at, monitor::kLoggedNoticeAt);
    notices.emplace_back(t.text == monitor::kLocationLogged                ? "show"
                         : t.text == monitor::blanks(monitor::kLoggedNoticeWidth) ? "clear"
                                                                                  : t.text);
  }
  void errorBox(std::string_view) override { ADD_FAILURE() << "the log shows its boxes through the dialogs"; }

 private:
  mutable PositionDisplayRecord record_{};
  CourseSpeedRecord course_{};
};

// A directory of its own for each test, removed afterwards.
struct TempDir : fdtest::TempDir {
  TempDir() : fdtest::TempDir("/tmp/fdcmd") {}
};

// What every command's test gives the commands: a directory of its own
// holding the configuration file, the settings and the dialogs.
struct CommandTest : ::testing::Test {
  TempDir dir;
  MonitorSettings settings;
  Ui ui;
  CommandTest() { settings.configPath = dir.file("FIXDESK.CFG"); }
};

using fdtest::slurp;

inline void spill(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace fakes
