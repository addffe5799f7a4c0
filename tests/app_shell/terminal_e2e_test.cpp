// The windowed monitor in terminals of other locales and sizes (tmux):
// a terminal that is not UTF-8 gets frames, shades and the degree sign
// through its line-drawing set and nothing it cannot show; a terminal below
// 80x25 gets a notice until it grows; the clock keeps to the top right.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>
#include <string>

#include "e2e_support.h"

namespace {

using namespace e2e;

constexpr const char* kTitle = "FIELDNAV APPLICATION DEMONSTRATION";
constexpr const char* kNotice = "The monitor needs a terminal of 80x25.";

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// What the user sees in a capture with escape sequences (capture-pane -e):
// the colour sequences dropped, the line-drawing set (between shift-out and
// shift-in) as the characters it draws, trailing blanks cut.
std::string seen(const std::string& captured) {
  static const std::map<char, std::string> kLineDrawing = {
      {'q', "─"}, {'x', "│"}, {'l', "┌"}, {'k', "┐"}, {'m', "└"}, {'j', "┘"}, {'t', "├"},
      {'u', "┤"}, {'v', "┴"}, {'w', "┬"}, {'n', "┼"}, {'a', "▒"}, {'f', "°"}, {'0', "█"}};
  std::string out;
  bool drawing = false;
  for (std::size_t i = 0; i < captured.size(); ++i) {
    const char c = captured[i];
    if (c == '\x1b' && i + 1 < captured.size() && captured[i + 1] == '[') {
      i += 2;
      while (i < captured.size() && !(captured[i] >= 0x40 && captured[i] <= 0x7E)) ++i;
      continue;
    }
    if (c == '\x0e' || c == '\x0f') {
      drawing = c == '\x0e';
      continue;
    }
    const auto it = kLineDrawing.find(c);
    out += drawing && it != kLineDrawing.end() ? it->second : std::string(1, c);
  }
  std::string trimmed;
  std::size_t start = 0;
  while (start <= out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    line.erase(line.find_last_not_of(' ') + 1);
    trimmed += line + (end < out.size() ? "\n" : "");
    start = end + 1;
  }
  return trimmed;
}

std::string row(const std::string& screen, int n) {
  std::size_t at = 0;
  for (int r = 0; r < n && at != std::string::npos; ++r) {
    at = screen.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return {};
  return screen.substr(at, screen.find('\n', at) - at);
}

class Terminals : public ::testing::Test {
 protected:
  // The monitor against the simulator, in a pane of the locale `lang`,
  // started once the pane is `columns` wide.
  void start(const std::string& lang, int columns = 80, int rows = 25) {
    writeFile(scratch_.dir + "/FIXDESK.CFG", "5,00:00,FIXDESK.LOG");
    std::remove(transcript().c_str());  // a run before in the same folder
    std::remove((scratch_.dir + "/gps").c_str());
    sim_ = std::make_unique<Simulator>(scratch_.dir + "/gps", "--start warm --warm-fix-delay 1 --transcript " +
                                                                  quote(transcript()));
    const std::string script = scratch_.dir + "/run.sh";
    const std::string size = std::to_string(columns) + " " + std::to_string(rows);
    writeFile(script, "while [ \"$(tput cols) $(tput lines)\" != '" + size + "' ]; do sleep 0.05; done\n" +
                          "LC_ALL= LC_CTYPE= LANG=" + lang + " exec " + quote(kFixdesk) + " -c " +
                          quote(scratch_.dir + "/gps") + "\n");
    term_ = std::make_unique<Terminal>(scratch_.dir, "sh " + quote(script));
    if (columns != 80 || rows != 25) term_->resize(columns, rows);
  }
  std::string transcript() const { return scratch_.dir + "/sim.txt"; }
  std::string screen() { return seen(term_->screen(true)); }
  bool waitSeen(const std::string& what, double seconds = 20) {
    return waitUntil([&] { return screen().find(what) != std::string::npos; }, seconds);
  }

  Scratch scratch_;
  std::unique_ptr<Simulator> sim_;
  std::unique_ptr<Terminal> term_;
};

TEST_F(Terminals, EveryLocaleGetsCharactersItCanShow) {
  const struct {
    const char* lang;
    std::string menu;   // the top line's start
    std::string frame;  // the monitor window's top line
    std::string degree;
  } cases[] = {
      {"C.UTF-8", " ≡  File  Logging  Option  Mark ",
       "░╔" + repeat("═", 19) + " " + kTitle + " " + repeat("═", 19) + "╗░░░", "°"},
      // Line drawing: single frames, the checkerboard, its degree sign.
      {"C", " =  File  Logging  Option  Mark ",
       "▒┌" + repeat("─", 19) + " " + kTitle + " " + repeat("─", 19) + "┐▒▒▒", "°"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    start(c.lang);
    const std::regex latitude("Latitude: +[0-9]{2}" + c.degree + "[ 0-9][0-9]\\.[0-9]{4}' (North|South)");
    ASSERT_TRUE(waitUntil([&] { return std::regex_search(screen(), latitude); }, 30)) << screen();
    const std::string s = screen();
    EXPECT_EQ(row(s, 0).rfind(c.menu, 0), 0u) << s;
    EXPECT_EQ(row(s, 2), c.frame) << s;
    EXPECT_EQ(row(s, 24), " Alt-F3 Close  Alt-M Mark  Alt-X Exit") << s;
    if (std::string(c.lang) == "C") {
      // Nothing but ASCII goes to the terminal: no byte it would show as garbage.
      const std::string plain = term_->screen();
      for (unsigned char b : plain) ASSERT_LT(b, 0x80) << plain;
    }
    term_->keys("M-x");
    EXPECT_TRUE(term_->waitFor("EXITED rc=0")) << term_->screen();
    term_.reset();
    sim_.reset();
  }
}

TEST_F(Terminals, BelowTheSizeANoticeUntilItGrows) {
  start("C.UTF-8");
  ASSERT_TRUE(waitSeen("MODE:")) << screen();
  const std::string frame = term_->line(2);
  term_->resize(60, 20);
  ASSERT_TRUE(waitSeen(kNotice, 10)) << screen();
  EXPECT_NE(screen().find("This one is 60x20."), std::string::npos) << screen();
  EXPECT_EQ(screen().find("MODE:"), std::string::npos) << screen();
  term_->resize(72, 25);  // wide enough for the window, still too narrow
  ASSERT_TRUE(waitSeen("This one is 72x25.", 10)) << screen();
  term_->resize(80, 25);
  ASSERT_TRUE(term_->waitGone(kNotice)) << screen();
  ASSERT_TRUE(term_->waitFor("MODE:")) << screen();
  EXPECT_EQ(term_->line(2), frame);
  EXPECT_EQ(term_->line(24), " Alt-F3 Close  Alt-M Mark  Alt-X Exit");
  term_->keys("M-x");
  EXPECT_TRUE(term_->waitFor("EXITED rc=0")) << term_->screen();
}

TEST_F(Terminals, StartedTooSmallTheMonitorComesWhenItGrows) {
  start("C.UTF-8", 70, 20);
  ASSERT_TRUE(waitSeen(kNotice)) << screen();
  // Over the start-up's notice too, once the start-up has handed over to
  // the screen's loop.
  ASSERT_TRUE(waitSeen("This one is 70x20.")) << screen();
  EXPECT_EQ(screen().find("Please Wait"), std::string::npos) << screen();
  term_->resize(80, 25);
  ASSERT_TRUE(waitSeen("MODE:")) << screen();
  EXPECT_EQ(screen().find(kNotice), std::string::npos) << screen();
}

// Terminals too small for the toolkit to write to (one column): the
// program runs on unseen and draws itself whole once the terminal grows
// (the toolkit wrote outside its screen's memory at such sizes; the
// sanitizers' build tells).
TEST_F(Terminals, StartedAtOneOrTwoCellsAndGrown) {
  for (const auto& [columns, rows] : {std::pair{1, 1}, std::pair{1, 2}, std::pair{2, 1}}) {
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
    start("C.UTF-8", columns, rows);
    // Running its loop: the first satellite cycle's request has gone out.
    ASSERT_TRUE(waitUntil([&] { return readFile(transcript()).find(" RX 27") != std::string::npos; }, 30))
        << readFile(transcript());
    term_->resize(80, 25);
    ASSERT_TRUE(waitSeen("MODE:")) << screen();
    EXPECT_EQ(term_->line(24), " Alt-F3 Close  Alt-M Mark  Alt-X Exit");
    term_->resize(columns, rows);  // and small again, then back
    ASSERT_TRUE(waitUntil([&] { return term_->display("#{window_width}") == std::to_string(columns); }, 5));
    term_->resize(80, 25);
    ASSERT_TRUE(waitSeen("MODE:")) << screen();
    term_->keys("M-x");
    EXPECT_TRUE(term_->waitFor("EXITED rc=0")) << term_->screen();
    term_.reset();
    sim_.reset();
  }
}

TEST_F(Terminals, ClockStaysAtTheTopRight) {
  start("C.UTF-8");
  ASSERT_TRUE(waitSeen("MODE:")) << screen();
  const std::regex time("[0-9]{2}:[0-9]{2}:[0-9]{2}");
  // The clock is the last nine cells of the top line: the time, a blank.
  auto clockAtRight = [&](int columns) {
    std::string top = term_->line(0);
    const std::size_t menu = top.find("≡");
    if (menu != std::string::npos) top.replace(menu, std::string("≡").size(), "=");  // one cell
    return static_cast<int>(top.size()) == columns - 1 &&
           std::regex_match(top.substr(static_cast<std::size_t>(columns - 9)), time);
  };
  ASSERT_TRUE(waitUntil([&] { return clockAtRight(80); }, 5)) << term_->line(0);
  for (int columns : {100, 80, 90}) {
    SCOPED_TRACE(columns);
    term_->resize(columns, 25);
    EXPECT_TRUE(waitUntil([&] { return clockAtRight(columns); }, 5)) << term_->line(0);
  }
}

}  // namespace
