// The start-up screen the program draws before the toolkit has the
// terminal: its cells where the screen has them, and the bytes that show
// them on the terminals it is written for.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "app/shell/first_frame.h"

// Builds the start-up screen with startScreen and checks its cells, then checks the bytes
// firstFrameBytes makes of such a screen. firstFrameLook picks the look from the terminal's name
// and two multiplexer flags, firstFrameFits judges the size, and firstFrameLeave gives the bytes
// that undo the set-up. Expected colours come from tv::roleColor, so the cell tests check a cell's
// role and not its colour value. GoogleTest finds PrintTo by its argument's type, which is why it
// stands outside the unnamed namespace.
void PrintTo(const FrameCell& c, std::ostream* os) {
  char text[48];
  // Without the cast a char such as 0xB0 is negative where char is signed and would print as
  // 0xFFFFFFB0.
  std::snprintf(text, sizeof text, "{0x%02X, attr 0x%02X%s}", static_cast<unsigned char>(c.ch), c.color.attr,
                c.underline ? ", underlined" : "");
  *os << text;
}

namespace {

using tv::ColorRole;

// The text of row `y` from column `x`, `n` cells long.
std::string rowText(const FrameScreen& s, int x, int y, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out.push_back(s.at(x + i, y).ch);
  return out;
}

FrameCell cell(char c, ColorRole role, bool colorMode, bool underline = false) {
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

    // The titles take 31 cells, and 49 blanks fill the row to 80. Two blanks part the titles,
    // which puts File at column 4 and Option at 19.
    EXPECT_EQ(rowText(s, 0, 0, 80), " \xF0  File  Logging  Option  Mark" + std::string(49, ' '));
    EXPECT_EQ(s.at(1, 0), cell('\xF0', ColorRole::kMenuNormal, colour));  // the ≡ sign is no key
    EXPECT_EQ(s.at(4, 0), cell('F', ColorRole::kMenuHotKey, colour, true));
    EXPECT_EQ(s.at(5, 0), cell('i', ColorRole::kMenuNormal, colour));
    EXPECT_EQ(s.at(19, 0), cell('O', ColorRole::kMenuHotKey, colour, true));
    EXPECT_EQ(s.at(79, 0), cell(' ', ColorRole::kClock, colour));  // the clock's place, blank

    EXPECT_EQ(rowText(s, 0, 24, 80), " Alt-F3 Close  Alt-M Mark  Alt-X Exit" + std::string(43, ' '));
    EXPECT_EQ(s.at(1, 24), cell('A', ColorRole::kStatusHotKey, colour));
    // The whole key name has the hot colour, not one letter as in the menu: Alt-F3 fills columns 1
    // to 6 and Close begins at 8.
    EXPECT_EQ(s.at(6, 24), cell('3', ColorRole::kStatusHotKey, colour));
    EXPECT_EQ(s.at(8, 24), cell('C', ColorRole::kStatusNormal, colour));
  }
}

TEST(FirstFrame, LargerTerminalKeepsTheNoticeAndMovesTheEdges) {
  const FrameScreen s = startScreen(100, 30, false);
  // Centred on 100 columns the text would begin at 37; the notice stays where 80x25 has it, while
  // the status line moves to the last row.
  EXPECT_EQ(rowText(s, 27, 10, 15), "Initializing...");
  EXPECT_EQ(rowText(s, 0, 29, 7), " Alt-F3");
  EXPECT_EQ(s.at(99, 28), cell('\xB0', ColorRole::kDesktop, false));
  EXPECT_EQ(s.at(99, 0), cell(' ', ColorRole::kClock, false));
}

TEST(FirstFrame, WrittenOnlyForKnownTerminalsOfTheScreensSize) {
  constexpr FrameLook kTmux8{FrameColors::k8, true, false, FramePalette::kNone};
  constexpr FrameLook kTmux16{FrameColors::k16, true, false, FramePalette::kNone};
  constexpr FrameLook kXterm{FrameColors::k16, true, true, FramePalette::kXterm};
  constexpr FrameLook kLinux{FrameColors::k8, false, true, FramePalette::kLinux};
  struct Case {
    const char* term;
    bool tmux;
    bool gnuScreen;
    std::optional<FrameLook> look;
  };
  // The name screen is ambiguous: it gets a look only with tmux true and gnuScreen false. The
  // xterm and linux names need both flags false. Names must match in full, as the row with the
  // other spelling of 256color shows.
  const Case cases[] = {
      {"tmux-256color", false, false, kTmux16},  // tmux's own types say tmux anywhere
      {"tmux", false, false, kTmux8},
      {"tmux-256color", true, true, kTmux16},
      {"screen-256color", true, false, kTmux16},
      {"screen", true, false, kTmux8},
      {"screen", false, false, std::nullopt},  // perhaps GNU screen
      {"screen-256color", false, false, std::nullopt},
      {"screen", true, true, std::nullopt},  // GNU screen in a tmux pane
      {"xterm-256color", false, false, kXterm},
      {"xterm", false, false, kXterm},
      {"linux", false, false, kLinux},
      {"xterm-256color", true, false, std::nullopt},  // through tmux: its types say so
      {"xterm", false, true, std::nullopt},           // through GNU screen
      {"linux", true, false, std::nullopt},
      {"xterm-color", false, false, std::nullopt},
      {"dumb", true, false, std::nullopt},
      {"vt100", false, false, std::nullopt},
      {"", true, false, std::nullopt},
      {"tmux-256colour", true, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + (c.tmux ? " under tmux" : "") + (c.gnuScreen ? " under GNU screen" : ""));
    EXPECT_EQ(firstFrameLook({c.term, c.tmux, c.gnuScreen}), c.look);
  }
  EXPECT_TRUE(firstFrameFits(80, 25));
  EXPECT_TRUE(firstFrameFits(132, 50));
  EXPECT_FALSE(firstFrameFits(79, 25));
  EXPECT_FALSE(firstFrameFits(80, 24));
}

TEST(FirstFrame, BytesEnterTheAlternateScreenAndGiveTheCursorBack) {
  constexpr FrameLook k16{FrameColors::k16, true, false, FramePalette::kNone};
  constexpr FrameLook k8{FrameColors::k8, true, false, FramePalette::kNone};
  const FrameScreen s = startScreen(80, 25, false);
  const std::string bytes = firstFrameBytes(s, k16);
  // rfind with position 0 gives 0 only if the string begins with the text. In \0337 the octal
  // escape ends after three digits, so it is ESC followed by 7.
  EXPECT_EQ(bytes.rfind("\0337\033[?1049h\033[?25l", 0), 0u) << "cursor saved, alternate screen, cursor hidden";
  EXPECT_NE(bytes.find("\033[2;1H\u2591\u2591"), std::string::npos) << "desktop in UTF-8";
  // The terminal's colours in ANSI order: the colour desktop's blue on gray.
  EXPECT_NE(firstFrameBytes(startScreen(80, 25, true), k16).find("\033[2;1H\033[0;34;47m\u2591"),
            std::string::npos);
  // Found only if no escape sequence splits it, so neighbours of one colour must be written as one
  // run.
  EXPECT_NE(bytes.find("  Initializing...  "), std::string::npos);
  // Bright white on gray: the bright colours are 90-97 with 16 colours,
  // the dark ones with 8.
  EXPECT_NE(bytes.find("\033[0;4;97;47mF"), std::string::npos);
  EXPECT_NE(firstFrameBytes(s, k8).find("\033[0;4;37;47mF"), std::string::npos);
  // ESC 8 brings back the saved attributes along with the cursor, so the colours have to be set
  // after it.
  const std::string end = "\0338\033[0;30;47m";
  EXPECT_EQ(bytes.substr(bytes.size() - end.size()), end) << "the cursor back, in the status line's colours";
  EXPECT_EQ(firstFrameLeave(k16), "\033[0m\033[?25h\033[?1049l");
}

// The palette goes before the cells, as the toolkit's entries in ANSI
// order and its scaling (0x10 is written 0x0F); leaving resets it.
TEST(FirstFrame, PaletteOfXtermAndTheLinuxConsoleBeforeTheCells) {
  struct Case {
    const char* legend;
    FrameLook look;
    const char* start;  // up to the cells
    const char* hotLetter;
    const char* leave;
  };
  // The Linux row shows the order 0, 4, 2: the toolkit's second colour, blue, is ANSI 4. Its leave
  // bytes also clear the screen; on a console without an alternate screen ?1049l alone would leave
  // the frame standing.
  const Case cases[] = {
      {"xterm", {FrameColors::k16, true, true, FramePalette::kXterm},
       "\0337\033[?1049h\033]104\007\033]4;0;rgb:00/00/00\033\\\033]4;4;rgb:0F/3A/9D\033\\",
       "\033[0;4;97;47mF", "\033[0m\033]104\007\033[?25h\033[?1049l"},
      {"Linux console", {FrameColors::k8, false, true, FramePalette::kLinux},
       "\0337\033[?1049h\033]R\033]P0000000\033]P40f3a9d\033]P2177717", "\033[0;37;47mF",
       "\033[0m\033]R\033[H\033[J\033[?25h\033[?1049l"},
  };
  const FrameScreen s = startScreen(80, 25, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const std::string bytes = firstFrameBytes(s, c.look);
    EXPECT_EQ(bytes.rfind(c.start, 0), 0u);
    // The last palette entry is looked for, so the whole palette must come before the cursor is
    // hidden. If there is none, rfind gives npos, the largest value, and the comparison fails.
    const std::size_t palette = bytes.rfind(c.look.palette == FramePalette::kXterm ? "\033]4;" : "\033]P");
    EXPECT_LT(palette, bytes.find("\033[?25l"));
    EXPECT_LT(bytes.find("\033[?25l"), bytes.find("\033[1;1H"));
    EXPECT_NE(bytes.find(c.hotLetter), std::string::npos);
    EXPECT_EQ(firstFrameLeave(c.look), c.leave);
  }
}

TEST(FirstFrame, MenuTitles) {
  struct Case {
    const char* pc;
    std::string text;
    int hot;
  };
  // hot is an index into the text without its tildes: E~x~it gives Exit and 1. It is -1 without
  // tildes, and also for the marked sign \360, which is no letter.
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
