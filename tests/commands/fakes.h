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

#include "app/settings/command_context.h"
#include "app/ui/commands.h"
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

class Window : public CommandWindow {
 public:
  bool flag = false;
  std::optional<std::string> line;  // the latest position's line
  float fix = 0;                    // and its time of fix
  std::vector<std::string> notices; // "clear" / "show"
  std::vector<int> offsets;         // setLocalOffset calls

  bool logging() override { return flag; }
  bool toggleLogging() override { return flag = !flag; }
  void clearLoggedNotice() override { notices.emplace_back("clear"); }
  void showLoggedNotice() override { notices.emplace_back("show"); }
  bool formatLogLine(std::string* out) override {
    if (!line) return false;
    *out = *line;
    return true;
  }
  bool fixTime(float* seconds) override {
    if (!line) return false;
    *seconds = fix;
    return true;
  }
  void setLocalOffset(int16_t minutes) override { offsets.push_back(minutes); }
};

// A directory of its own for each test, removed afterwards.
struct TempDir : fdtest::TempDir {
  TempDir() : fdtest::TempDir("/tmp/fdcmd") {}
};

// What every command's test gives the commands: a directory of its own
// holding the configuration file, the settings, the dialogs and the window.
struct CommandTest : ::testing::Test {
  TempDir dir;
  MonitorSettings settings;
  Ui ui;
  Window window;
  CommandTest() { settings.configPath = dir.file("FIXDESK.CFG"); }
};

using fdtest::slurp;

inline void spill(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace fakes
