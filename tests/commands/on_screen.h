// The fixture of the logging and settings tests on the screen: the program
// in tmux against the simulator (see tests/app_shell/e2e_support.h), with
// the steps a user takes through menus and dialogs.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app_shell/e2e_support.h"
#include "platform/edition.h"

namespace onscreen {


using namespace e2e;

inline constexpr const char* kTitle = "FIELDNAV APPLICATION DEMONSTRATION";
// The input line of the dialogs at (25,8) and (20,8): screen row 12.
inline constexpr int kInputRow = 12;

// One data line of this edition, unmarked (the Mark field follows).
inline const std::regex kLineStart(fd::kEdition106
    ? R"(\d\d:\d\d:\d\d,\d\d, ?\d?\d\.\d{4},[NS],\d{3}, ?\d?\d\.\d{4},[EW],-?\d+\.\d,\d{3}\.\d,\d+\.\d,)"
    : R"(\d\d:\d\d:\d\d,[+-]\d+\.\d{5},[+-]\d+\.\d{5},-?\d+\.\d,\d{3}\.\d,\d+\.\d,)");

// The seconds from the time of fix of log line `a` to that of `b` (both
// "hh:mm:ss,...", within a day).
inline int secondsApart(const std::string& a, const std::string& b) {
  const auto seconds = [](const std::string& l) {
    return std::stoi(l.substr(0, 2)) * 3600 + std::stoi(l.substr(3, 2)) * 60 + std::stoi(l.substr(6, 2));
  };
  return (seconds(b) - seconds(a) + 86400) % 86400;
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

class OnScreen : public ::testing::Test {
 protected:
  // `simulatorFaults`: more options of the simulator; `before`: what the
  // program's command line is run under.
  void start(const std::string& simulatorFaults = "", const std::string& before = "") {
    simFrom_ = realNow();
    sim_ = std::make_unique<Simulator>(
        path("gps"), std::string("--start warm --warm-fix-delay 1") +
                         (fd::kEdition106 ? " --edition 106" : "") + simulatorFaults);
    simTo_ = realNow();
    term_ = std::make_unique<Terminal>(
        scratch_.dir,
        before + quote(fd::kEdition106 ? kFixdesk6 : kFixdesk) + " -c " + quote(path("gps")));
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
  // Esc followed at once by a key reads as Alt and that key: the next key
  // waits until the Esc was taken, when the box showing `shown` closes
  // (gone from the screen) or comes back (`shown` drawn once more).
  void escape(const std::string& shown, bool comesBack = false) {
    const std::size_t drawn = term_->timesWritten(shown);
    term_->keys("Escape");
    if (comesBack)
      ASSERT_TRUE(waitUntil([&] { return term_->timesWritten(shown) > drawn; }, 5)) << term_->screen();
    else
      ASSERT_TRUE(term_->waitGone(shown)) << term_->screen();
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
    escape(" LOG Interval ");
    command("M-o", "Local time offset", "l");
    dialogShows("Local Time Offset", offset);
    escape(" Local Time Offset ");
  }
  std::string path(const std::string& name) const { return scratch_.dir + "/" + name; }
  std::string config() const { return path("FIXDESK.CFG"); }
  std::vector<std::string> logLines(const std::string& name) const { return lines(readFile(path(name))); }

  static double realNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
  }

  Scratch scratch_;
  double simFrom_ = 0, simTo_ = 0;  // the simulator's clock started between these
  std::unique_ptr<Simulator> sim_;
  std::unique_ptr<Terminal> term_;
};

}  // namespace onscreen
