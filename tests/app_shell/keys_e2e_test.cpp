// Keys as a user types them, fast: several in one write to the terminal
// (one send-keys), shortcuts pressed inside menus, the focus moved with Tab
// and Alt-digit; and the screen's own work under the start-up's boxes. The
// program in tmux against the simulator (see e2e_support.h).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "e2e_support.h"

namespace {

using namespace e2e;

constexpr const char* kTitle = "FIELDNAV APPLICATION DEMONSTRATION";
constexpr const char* kConfig = "5,00:00,FIXDESK.LOG";

class Keys : public ::testing::Test {
 protected:
  void start(bool withConfig = true) {
    if (withConfig) writeFile(config(), kConfig);
    sim_ = std::make_unique<Simulator>(path("gps"), "--start warm --warm-fix-delay 1");
    term_ = std::make_unique<Terminal>(scratch_.dir, quote(kFixdesk) + " -c " + quote(path("gps")));
    ASSERT_TRUE(term_->waitFor(kTitle, 20)) << term_->screen();
    if (withConfig) {
      ASSERT_TRUE(term_->waitFor("MODE:")) << term_->screen();
    }
  }
  // The menu bar's titles with their colours (the clock cut off).
  std::string bar() {
    const std::string top = term_->screen(true).substr(0, term_->screen(true).find('\n'));
    return top.substr(0, top.find("ark") + 3);
  }
  // The configuration file's line is `text` (it is written as the dialog
  // closes).
  bool configIs(const std::string& text) {
    return waitUntil(
        [&] {
          const std::string f = readFile(config());
          return f.substr(0, f.find_first_of("\r\n")) == text;
        },
        5);
  }
  std::string path(const std::string& name) const { return scratch_.dir + "/" + name; }
  std::string config() const { return path("FIXDESK.CFG"); }

  Scratch scratch_;
  std::unique_ptr<Simulator> sim_;
  std::unique_ptr<Terminal> term_;
};

// Keys that come in one read run in order, each where the one before left
// the focus: in the menu it opened, the dialog that item opened, the next
// control of a dialog.
TEST_F(Keys, KeysReadTogetherGoWhereTheKeyBeforeLeftTheFocus) {
  start();
  const std::string idleBar = bar();
  // Each row: what opens first (key by key, waited for), then the keys in
  // one write, what they must have done, and the box they leave open.
  const struct {
    const char* legend;
    const char* first;  // null: nothing
    const char* shows;  // what `first` opens
    const char* keys;
    std::function<bool()> done;
    const char* leftOpen;  // closed with Esc after the row; null: none
  } cases[] = {
      {"Alt-L, its item's letter, the dialog's text", nullptr, nullptr, "M-l l 7 Enter",
       [&] { return configIs("7,00:00,FIXDESK.LOG"); }, nullptr},
      {"F10, across the bar, down into a dialog", nullptr, nullptr, "F10 Right Right Enter Enter 8 Enter",
       [&] { return configIs("8,00:00,FIXDESK.LOG"); }, nullptr},
      {"Alt-L and the second item", nullptr, nullptr, "M-l Down Enter",
       [&] { return term_->waitFor(" GPS Log File "); }, " GPS Log File "},
      {"Tab to Cancel in Open a File", "F3", " Open a File ", "Tab Tab Tab Enter",
       [&] { return term_->waitGone(" Open a File "); }, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    if (c.first != nullptr) {
      term_->keys(c.first);
      ASSERT_TRUE(term_->waitFor(c.shows)) << term_->screen();
    }
    term_->keys(c.keys);
    EXPECT_TRUE(c.done()) << readFile(config()) << "\n" << term_->screen();
    if (c.leftOpen != nullptr) {
      term_->keys("Escape");
      ASSERT_TRUE(term_->waitGone(c.leftOpen)) << term_->screen();
    }
    ASSERT_TRUE(waitUntil([&] { return bar() == idleBar; }, 5)) << term_->screen(true);
  }
}

// A shortcut pressed in an open menu closes the menu and leaves the bar
// before its command runs: after its box the bar is as before and takes
// Alt keys again.
TEST_F(Keys, AShortcutInAnOpenMenuLeavesTheBar) {
  start();
  const std::string idleBar = bar();
  const struct {
    const char* key;
    const char* box;
  } cases[] = {{"F3", " Open a File "}, {"M-m", "Marking is disabled"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    term_->keys("M-l");
    ASSERT_TRUE(term_->waitFor("Start/Stop logging")) << term_->screen();
    term_->keys(c.key);
    ASSERT_TRUE(term_->waitFor(c.box)) << term_->screen();
    EXPECT_EQ(term_->screen().find("Start/Stop logging"), std::string::npos) << term_->screen();
    term_->keys("Escape");
    ASSERT_TRUE(term_->waitGone(c.box)) << term_->screen();
    EXPECT_TRUE(waitUntil([&] { return bar() == idleBar; }, 5)) << term_->screen(true);
    term_->keys("M-l");
    ASSERT_TRUE(term_->waitFor("Start/Stop logging")) << term_->screen();
    term_->keys("Escape");
    ASSERT_TRUE(term_->waitGone("Start/Stop logging")) << term_->screen();
    ASSERT_TRUE(waitUntil([&] { return bar() == idleBar; }, 5)) << term_->screen(true);
  }
}

// Back in the input line with Tab, its text is selected again: what is
// typed replaces it.
TEST_F(Keys, TabBackIntoAnInputLineSelectsItsText) {
  start();
  term_->keys("M-l");
  ASSERT_TRUE(term_->waitFor("Logging interval")) << term_->screen();
  term_->keys("l");
  ASSERT_TRUE(term_->waitFor(" LOG Interval ")) << term_->screen();
  term_->keys("Tab Tab 8 Enter");
  EXPECT_TRUE(configIs("8,00:00,FIXDESK.LOG")) << readFile(config());
}

// Alt and a window's number bring that window to the front: keys and
// Alt-F3 go to the window the user sees.
TEST_F(Keys, AltDigitBringsTheWindowToTheFront) {
  writeFile(path("a.txt"), "first viewer's text\n");
  writeFile(path("b.txt"), "second viewer's text\n");
  start();
  for (const char* name : {"a.txt", "b.txt"}) {
    term_->keys("F3");
    ASSERT_TRUE(term_->waitFor(" Open a File ")) << term_->screen();
    term_->text(name);
    term_->keys("Enter");
    ASSERT_TRUE(term_->waitGone(" Open a File ")) << term_->screen();
  }
  // Both fill the desktop: the second covers the first (window 0).
  ASSERT_TRUE(term_->waitFor("second viewer's text")) << term_->screen();
  EXPECT_EQ(term_->screen().find("first viewer's text"), std::string::npos) << term_->screen();
  term_->keys("M-0");
  ASSERT_TRUE(term_->waitFor("first viewer's text")) << term_->screen();
  EXPECT_TRUE(term_->waitGone("second viewer's text")) << term_->screen();
  term_->keys("M-F3");  // closes the one in front
  ASSERT_TRUE(term_->waitFor("second viewer's text")) << term_->screen();
  EXPECT_TRUE(term_->waitGone("first viewer's text")) << term_->screen();
}

// Under the box of a missing configuration file the idle work runs as
// always: the satellite table's cycle takes about a second, not one
// second for each satellite.
TEST_F(Keys, IdleWorkGoesOnUnderTheStartUpBox) {
  start(false);
  ASSERT_TRUE(term_->waitFor("FIXDESK.CFG Does Not Exist")) << term_->screen();
  const auto boxShown = std::chrono::steady_clock::now();
  // The table's left column shows at rows 14 to 17 beside the box: full
  // once the cycle's eighth answer has come.
  const auto rowsShown = [&] {
    int rows = 0;
    for (int r = 14; r <= 17; ++r) rows += term_->line(r).find("=>#") != std::string::npos ? 1 : 0;
    return rows;
  };
  ASSERT_TRUE(waitUntil([&] { return rowsShown() == 4; }, 20)) << term_->screen();
  // One pass a second took nine seconds here.
  EXPECT_LT(std::chrono::steady_clock::now() - boxShown, std::chrono::seconds(5)) << term_->screen();
  EXPECT_NE(term_->screen().find("FIXDESK.CFG Does Not Exist"), std::string::npos) << term_->screen();
}

// Started in a terminal one row short, the notice that says so stays over
// the start-up's "Initializing" notice, also while the start-up blocks.
TEST(StartNotice, StaysUnderTheTerminalSizeNotice) {
  Scratch scratch;
  // The start-up takes seconds on a silent line, then fails.
  const SilentPty line;
  ASSERT_FALSE(line.path().empty());
  const std::string script = scratch.dir + "/run.sh";
  writeFile(script, "while [ \"$(tput lines)\" != 24 ]; do sleep 0.05; done\nexec " + quote(kFixdesk) +
                        " -c " + quote(line.path()) + "\n");
  Terminal term{scratch.dir, "sh " + quote(script)};
  term.resize(80, 24);
  ASSERT_TRUE(term.waitFor("This one is 80x24.", 10)) << term.screen();
  EXPECT_EQ(term.screen().find("Please Wait"), std::string::npos) << term.screen();
  EXPECT_TRUE(term.waitFor("EXITED rc=1", 40)) << term.screen();
  EXPECT_EQ(term.screen().find("Please Wait"), std::string::npos) << term.screen();
}

}  // namespace
