// The start-up screen the program draws before the toolkit has the
// terminal: its cells where the screen has them, and the bytes that show
// them on the terminals it is written for.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "app/shell/first_frame.h"

// Checks the start-up screen in two stages: startScreen lays out a grid of cells, and
// firstFrameBytes turns such a grid into the escape sequences that draw it. The layout tests read
// the grid through rowText for characters alone and compare it with cell for character, colour and
// underline together. The colour count a terminal gets and the smallest size are checked apart
// from both. PrintTo stands outside the unnamed namespace because googletest finds it by
// argument-dependent lookup on FrameCell; its cast keeps a character such as 0xB0 from printing as
// 0xFFFFFFB0 where char is signed.
void PrintTo(const FrameCell& c, std::ostream* os) {
  char text[48];
  std::snprintf(text, sizeof text, "{0x%02X, attr 0x%02X%s}", static_cast<unsigned char>(c.ch), c.color.attr,
                c.underline ? ", underlined" : "");
  *os << text;
}

namespace {

using tv::ColorRole;

// The text of row `y` from column `x`, `n` cells long.
std::string rowText(const FrameScreen& s, int x, int y, int n) {
  // Characters stay single bytes of the PC set, one per cell, which is why the expected strings
  // write the menu sign as \xF0 and not in UTF-8.
  std::string out;
  for (int i = 0; i < n; ++i) out.push_back(s.at(x + i, y).ch);
  return out;
}

FrameCell cell(char c, ColorRole role, bool colorMode, bool underline = false) {
  // The colour comes from tv::roleColor, so a comparison pins a cell's role, not a fixed
  // attribute; roles that share an attribute in one mode cannot be told apart there.
  return {c, tv::roleColor(role, colorMode), underline};
}

TEST(FirstFrame, NoticeMenuBarStatusLineAndDesktopWhereTheScreenHasThem) {
  for (const bool colour : {false, true}) {
    SCOPED_TRACE(colour ? "colour" : "black and white");
    const FrameScreen s = startScreen(80, 25, colour);
    EXPECT_EQ(rowText(s, 25, 10, 30), "  Initializing...             ");
    EXPECT_EQ(rowText(s, 25, 12, 30), "  Please Wait...              ");
    EXPECT_EQ(s.at(27, 10), cell('I', ColorRole::kDialogText, colour));
    EXPECT_EQ(s.at(25, 9), cell(' ', ColorRole::kDialogText, colour));   // the notice's top left
    EXPECT_EQ(s.at(54, 15), cell(' ', ColorRole::kDialogText, colour));  // its bottom right
    EXPECT_EQ(s.at(24, 10), cell('\xB0', ColorRole::kDesktop, colour));  // beside it the desktop
    EXPECT_EQ(s.at(55, 15), cell('\xB0', ColorRole::kDesktop, colour));
    EXPECT_EQ(s.at(40, 16), cell('\xB0', ColorRole::kDesktop, colour));

    // 31 characters and 49 blanks make 80 columns. Two blanks part the titles, so the O of Option
    // is at 4 + 4 + 2 + 7 + 2 = 19.
    EXPECT_EQ(rowText(s, 0, 0, 80), " \xF0  File  Logging  Option  Mark" + std::string(49, ' '));
    EXPECT_EQ(s.at(1, 0), cell('\xF0', ColorRole::kMenuNormal, colour));  // the ≡ sign is no key
    EXPECT_EQ(s.at(4, 0), cell('F', ColorRole::kMenuHotKey, colour, true));
    EXPECT_EQ(s.at(5, 0), cell('i', ColorRole::kMenuNormal, colour));
    EXPECT_EQ(s.at(19, 0), cell('O', ColorRole::kMenuHotKey, colour, true));
    EXPECT_EQ(s.at(79, 0), cell(' ', ColorRole::kClock, colour));  // the clock's place, blank

    EXPECT_EQ(rowText(s, 0, 24, 80), " Alt-F3 Close  Alt-M Mark  Alt-X Exit" + std::string(43, ' '));
    EXPECT_EQ(s.at(1, 24), cell('A', ColorRole::kStatusHotKey, colour));
    EXPECT_EQ(s.at(6, 24), cell('3', ColorRole::kStatusHotKey, colour));
    EXPECT_EQ(s.at(8, 24), cell('C', ColorRole::kStatusNormal, colour));
  }
}

TEST(FirstFrame, LargerTerminalKeepsTheNoticeAndMovesTheEdges) {
  const FrameScreen s = startScreen(100, 30, false);
  EXPECT_EQ(rowText(s, 27, 10, 15), "Initializing...");
  EXPECT_EQ(rowText(s, 0, 29, 7), " Alt-F3");
  EXPECT_EQ(s.at(99, 28), cell('\xB0', ColorRole::kDesktop, false));
  EXPECT_EQ(s.at(99, 0), cell(' ', ColorRole::kClock, false));
}

TEST(FirstFrame, WrittenOnlyForKnownTerminalsOfTheScreensSize) {
  struct Case {
    const char* term;
    bool tmuxPane;
    std::optional<FrameColors> colors;
  };
  const Case cases[] = {
      {"tmux-256color", false, FrameColors::k16},  // tmux's own types say tmux anywhere
      {"tmux", false, FrameColors::k8},
      {"screen-256color", true, FrameColors::k16},
      {"screen", true, FrameColors::k8},
      {"screen", false, std::nullopt},  // perhaps GNU screen
      {"screen-256color", false, std::nullopt},
      {"xterm-256color", true, std::nullopt},
      {"xterm", false, std::nullopt},
      {"dumb", true, std::nullopt},
      {"linux", false, std::nullopt},
      {"", true, std::nullopt},
      {"tmux-256colour", true, std::nullopt},
  };
  // Names have to match in full: one letter more in "tmux-256colour" gives no colours, even inside
  // a tmux pane.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + (c.tmuxPane ? " in a tmux pane" : ""));
    EXPECT_EQ(firstFrameColors({c.term, c.tmuxPane}), c.colors);
  }
  EXPECT_TRUE(firstFrameFits(80, 25));
  EXPECT_TRUE(firstFrameFits(132, 50));
  EXPECT_FALSE(firstFrameFits(79, 25));
  EXPECT_FALSE(firstFrameFits(80, 24));
}

TEST(FirstFrame, BytesEnterTheAlternateScreenAndGiveTheCursorBack) {
  const FrameScreen s = startScreen(80, 25, false);
  const std::string bytes = firstFrameBytes(s, FrameColors::k16);
  // Searching backwards from position 0 is a starts-with test. An octal escape ends after three
  // digits, so \0337 is ESC and then 7.
  EXPECT_EQ(bytes.rfind("\0337\033[?1049h\033[?25l", 0), 0u) << "cursor saved, alternate screen, cursor hidden";
  // No colour sequence stands between the cursor move and the shade: the colours left by the row
  // above still hold and are not sent again.
  EXPECT_NE(bytes.find("\033[2;1H\u2591\u2591"), std::string::npos) << "desktop in UTF-8";
  // The terminal's colours in ANSI order: the colour desktop's blue on gray.
  EXPECT_NE(firstFrameBytes(startScreen(80, 25, true), FrameColors::k16).find("\033[2;1H\033[0;34;47m\u2591"),
            std::string::npos);
  EXPECT_NE(bytes.find("  Initializing...  "), std::string::npos);
  // Bright white on gray: the bright colours are 90-97 with 16 colours,
  // the dark ones with 8.
  EXPECT_NE(bytes.find("\033[0;4;97;47mF"), std::string::npos);
  EXPECT_NE(firstFrameBytes(s, FrameColors::k8).find("\033[0;4;37;47mF"), std::string::npos);
  // ESC 8 also brings back the colours saved with the cursor, so the status line's colours must
  // follow it to last.
  const std::string end = "\0338\033[0;30;47m";
  EXPECT_EQ(bytes.substr(bytes.size() - end.size()), end) << "the cursor back, in the status line's colours";
}

TEST(FirstFrame, MenuTitles) {
  struct Case {
    const char* pc;
    std::string text;
    int hot;
  };
  // The hot index counts in the text without its tildes, so the x of "E~x~it" is 1. The menu sign
  // gives -1 although it is marked.
  const Case cases[] = {
      {"~F~ile", "File", 0}, {"E~x~it", "Exit", 1}, {"~\360~", "\360", -1}, {"Plain", "Plain", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pc);
    const MenuTitle t = menuTitle(c.pc);
    EXPECT_EQ(t.text, c.text);
    EXPECT_EQ(t.hot, c.hot);
  }
}

}  // namespace
