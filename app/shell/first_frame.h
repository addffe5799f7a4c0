// The start-up screen the program draws itself, before the toolkit has the
// terminal.
//
// The toolkit first asks the terminal what it is: it waits 150 ms for an
// answer-back and up to 600 ms more for the device attributes, and only
// then enters the alternate screen and draws. Until then the user would
// look at the shell. So the program writes that screen at once: the
// alternate screen, then the menu bar, the desktop, the status line and the
// "Initializing" notice, cell for cell and colour for colour as the
// toolkit's first frame has them, in the colour palette the toolkit sets.
// The toolkit's own switch to the alternate screen then changes nothing (it
// is on already; the Linux console has none), its palette is the one set,
// and its first frame draws the same cells again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ui/colors.h"

// The desktop's background pattern, the light shade (PC character set).
inline constexpr char kDesktopPattern = '\xB0';

// A menu bar title of kMenuTable ("~F~ile") as the bar shows it.
struct MenuTitle {
  std::string text;  // without the tildes, PC character set
  int hot = -1;      // the hot letter's index in text; -1: none (the ≡ menu's sign is no key)
};
MenuTitle menuTitle(std::string_view pcTitle);

struct FrameCell {
  char ch = ' ';  // PC character set
  tv::ColorAttr color{0x07};
  bool underline = false;
  friend bool operator==(const FrameCell& a, const FrameCell& b) {
    return a.ch == b.ch && a.color.attr == b.color.attr && a.underline == b.underline;
  }
};

// A whole screen, row by row.
struct FrameScreen {
  int columns = 0;
  int rows = 0;
  std::vector<FrameCell> cells;
  const FrameCell& at(int x, int y) const { return cells[static_cast<std::size_t>(y * columns + x)]; }
};

// True when a terminal of `columns` by `rows` shows the screen as laid out
// (80 by 25 at least); on a smaller one the toolkit covers it with the size
// notice, which no first frame draws.
bool firstFrameFits(int columns, int rows);

// The screen behind the "Initializing" notice on a terminal of `columns` by
// `rows` (firstFrameFits), in the colour mode of the -C option: the menu
// bar with the clock's place still blank, the desktop, the status line and
// the notice at kNoticeBounds.
FrameScreen startScreen(int columns, int rows, bool colorMode);

// The colours a terminal's SGR sequences have as the toolkit uses them: 8
// (a bright colour is shown as its dark one) or 16 (90-97 and 100-107 for
// the bright ones).
enum class FrameColors : uint8_t { k8, k16 };

// The colour palette the toolkit sets on a terminal before its first frame:
// none, xterm's (OSC 4) or the Linux console's (ESC ] P).
enum class FramePalette : uint8_t { kNone, kXterm, kLinux };

// How the toolkit's first frame looks on a terminal, so that the program's
// own frame looks the same. Its palette the program's frame sets first: the
// toolkit setting it again then changes no colour on the screen.
struct FrameLook {
  FrameColors colors = FrameColors::k16;
  bool underline = true;  // hot letters underlined (not on the Linux console)
  // Runs of blanks erased (ECH) where that is shorter, as the toolkit does
  // on terminals that have it: an erased cell keeps no foreground colour.
  bool eraseBlanks = false;
  FramePalette palette = FramePalette::kNone;
  friend bool operator==(const FrameLook&, const FrameLook&) = default;
};

// The terminal the program runs on, as its environment tells.
struct FrameTerminal {
  std::string_view term;   // $TERM
  bool tmux = false;       // $TMUX set: in a tmux pane (or a program started from one)
  bool gnuScreen = false;  // $STY set: inside GNU screen
};

// The look of the first frame on a terminal whose handling of it is known
// to leave it as the toolkit's own: tmux (its types "tmux" and
// "tmux-256color", also "screen" and "screen-256color" in a tmux pane not
// inside GNU screen, whose switch to the alternate screen saves the cursor
// again: the prompt would come back at the top); xterm ("xterm",
// "xterm-256color") and the Linux console ("linux") in a window or on a
// console of their own. On those the toolkit's detection only asks what it
// then does not use for the frame: xterm's own switch to the alternate
// screen keeps what is on it. Else nothing: no first frame.
std::optional<FrameLook> firstFrameLook(const FrameTerminal& terminal);

// The bytes that show `screen` on a UTF-8 terminal, for one write: the
// cursor saved (DECSC), the alternate screen, the toolkit's palette, the
// cursor hidden, every cell; then the cursor restored (DECRC: tmux keeps
// one saved cursor, so on the user's row), in the status line's colours.
// The toolkit begins with "\r \b" (a blank at the start of the cursor's
// row) and saves the cursor for its end where that leaves it: the shell's
// prompt comes back on its row after the program, and a desktop row loses
// its first pattern cell until the toolkit draws.
std::string firstFrameBytes(const FrameScreen& screen, const FrameLook& look);

// Gives the terminal its own palette back ("" where the frame set none):
// the toolkit does not set its palette on every terminal of these types
// (not on Konsole, which says it is an xterm), and gives back only one it
// set itself.
std::string_view firstFramePaletteReset(const FrameLook& look);

// Leaves the alternate screen again and gives the terminal its own palette
// back, when the program ends before the toolkit had the terminal.
std::string firstFrameLeave(const FrameLook& look);
