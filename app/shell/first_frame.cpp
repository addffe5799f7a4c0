#include "app/shell/first_frame.h"

#include <cstdio>
#include <cstring>

#include "app/shell/start_notice.h"
#include "app/ui/clock_view.h"
#include "app/base/commands.h"
#include "app/ui/size_notice.h"
#include "app/ui/static_text.h"
#include "app/ui/status_line.h"
#include "platform/host/console.h"

namespace {

using tv::ColorRole;

// The terminal numbers its colours in ANSI order, the colour roles in the
// PC's (blue is 1 there, red 4).
constexpr uint8_t kPcToAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Where a terminal type's handling of the frame is known.
enum class Where : uint8_t {
  kAnywhere,   // tmux's own types
  kTmuxPane,   // types GNU screen has too
  kOwnWindow,  // a terminal of its own: not through tmux or GNU screen
};

struct KnownTerm {
  const char* name;
  FrameLook look;
  Where where;
};
constexpr KnownTerm kKnownTerms[] = {
    {"tmux", {FrameColors::k8, true, false, FramePalette::kNone}, Where::kAnywhere},
    {"tmux-256color", {FrameColors::k16, true, false, FramePalette::kNone}, Where::kAnywhere},
    {"screen", {FrameColors::k8, true, false, FramePalette::kNone}, Where::kTmuxPane},
    {"screen-256color", {FrameColors::k16, true, false, FramePalette::kNone}, Where::kTmuxPane},
    // xterm answers the toolkit's colour question: 16 colours also as "xterm".
    {"xterm", {FrameColors::k16, true, true, FramePalette::kXterm}, Where::kOwnWindow},
    {"xterm-256color", {FrameColors::k16, true, true, FramePalette::kXterm}, Where::kOwnWindow},
    {"linux", {FrameColors::k8, false, true, FramePalette::kLinux}, Where::kOwnWindow},
};

bool holds(Where where, const FrameTerminal& t) {
  switch (where) {
    case Where::kAnywhere: return true;
    case Where::kTmuxPane: return t.tmux && !t.gnuScreen;
    case Where::kOwnWindow: return !t.tmux && !t.gnuScreen;
  }
  return false;
}

// The palette as the toolkit sets it: everything reset first, then its 16
// entries, each colour part scaled as the toolkit writes it.
std::string paletteBytes(const FrameLook& look) {
  if (look.palette == FramePalette::kNone) return "";
  const bool xterm = look.palette == FramePalette::kXterm;
  std::string out(firstFramePaletteReset(look));
  auto set = [&out, xterm](finalcut::FColor pc, int r, int g, int b) {
    char entry[32];
    const int ansi = kPcToAnsi[static_cast<unsigned>(pc) & 0x0F];
    r = r * 255 / 256;
    g = g * 255 / 256;
    b = b * 255 / 256;
    if (xterm)
      std::snprintf(entry, sizeof entry, "\033]4;%d;rgb:%02X/%02X/%02X\033\\", ansi, r, g, b);
    else
      std::snprintf(entry, sizeof entry, "\033]P%x%02x%02x%02x", ansi, r, g, b);
    out += entry;
  };
  if (look.colors == FrameColors::k16)
    finalcut::default16ColorPalette{set}.setColorPalette();
  else
    finalcut::default8ColorPalette{set}.setColorPalette();
  return out;
}

class Painter {
 public:
  Painter(FrameScreen& screen, bool colorMode) : screen_{screen}, color_mode_{colorMode} {}

  // `pcText` from (x, y) in `role`, cut at the right edge.
  void text(int x, int y, std::string_view pcText, ColorRole role, bool underline = false) {
    for (char c : pcText) {
      if (x >= screen_.columns) return;
      cell(x++, y) = FrameCell{c, tv::roleColor(role, color_mode_), underline};
    }
  }
  void fill(const tv::TRect& r, char c, ColorRole role) {
    for (int y = r.a.y; y < r.b.y; ++y) text(r.a.x, y, std::string(static_cast<std::size_t>(r.width()), c), role);
  }

 private:
  FrameCell& cell(int x, int y) { return screen_.cells[static_cast<std::size_t>(y * screen_.columns + x)]; }

  FrameScreen& screen_;
  bool color_mode_;
};

// The menu bar: its titles from the left, each between two blanks, the hot
// letter underlined (as the toolkit's menu bar draws them).
void paintMenuBar(Painter& p, int columns) {
  p.fill({0, 0, columns, 1}, ' ', ColorRole::kMenuNormal);
  const char* current = nullptr;
  int x = 0;
  for (const MenuEntry& e : kMenuTable) {
    if (current != nullptr && std::strcmp(current, e.menu) == 0) continue;
    current = e.menu;
    const MenuTitle title = menuTitle(e.menu);
    p.text(x + 1, 0, title.text, ColorRole::kMenuNormal);
    if (title.hot >= 0)
      p.text(x + 1 + title.hot, 0, title.text.substr(static_cast<std::size_t>(title.hot), 1),
             ColorRole::kMenuHotKey, true);
    x += static_cast<int>(title.text.size()) + 2;
  }
  p.fill(tv::clockBounds(columns), ' ', ColorRole::kClock);  // blank until the clock's first second
}

void paintStatusLine(Painter& p, int columns, int row) {
  p.fill({0, row, columns, row + 1}, ' ', ColorRole::kStatusNormal);
  for (const tv::StatusCell& c : tv::statusLayout(columns)) {
    p.text(c.x + 1, row, c.hot, ColorRole::kStatusHotKey);
    p.text(c.x + 1 + static_cast<int>(c.hot.size()), row, c.rest, ColorRole::kStatusNormal);
  }
}

void paintNotice(Painter& p) {
  const tv::TRect& r = kNoticeBounds;
  p.fill(r, ' ', ColorRole::kDialogText);
  int y = r.a.y;
  for (const tv::TextLine& l : tv::layoutStaticText(kInitNotice, r.width(), r.height()))
    p.text(r.a.x + l.x, y++, l.text, ColorRole::kDialogText);
}

// SGR for one cell's look: everything reset first, then underline and colours.
std::string sgr(const FrameCell& c, const FrameLook& look) {
  const FrameColors colors = look.colors;
  auto code = [colors](uint8_t pc, int dark, int bright) {
    const int ansi = kPcToAnsi[pc & 0x0F];
    if (colors == FrameColors::k8) return dark + (ansi & 7);
    return ansi < 8 ? dark + ansi : bright + ansi - 8;
  };
  return std::string("\033[0;") + (c.underline && look.underline ? "4;" : "") + std::to_string(code(c.color.fg(), 30, 90)) +
         ";" + std::to_string(code(c.color.bg(), 40, 100)) + "m";
}

// The blanks of one look from (x, y) on.
int blankRun(const FrameScreen& screen, int x, int y) {
  const FrameCell& first = screen.at(x, y);
  int n = 0;
  while (x + n < screen.columns && screen.at(x + n, y) == first && first.ch == ' ') ++n;
  return n;
}

}  // namespace

MenuTitle menuTitle(std::string_view pc) {
  MenuTitle title;
  bool open = false;
  for (char c : pc) {
    if (c != '~') {
      title.text.push_back(c);
      continue;
    }
    open = !open;
    if (open && title.hot < 0) title.hot = static_cast<int>(title.text.size());
  }
  // The ≡ menu's sign, a byte above ASCII, is no key.
  const auto hot = static_cast<std::size_t>(title.hot);
  if (title.hot >= 0 && (hot >= title.text.size() || static_cast<unsigned char>(title.text[hot]) >= 0x80))
    title.hot = -1;
  return title;
}

bool firstFrameFits(int columns, int rows) { return columns >= tv::kNeededColumns && rows >= tv::kNeededRows; }

FrameScreen startScreen(int columns, int rows, bool colorMode) {
  FrameScreen screen{columns, rows, std::vector<FrameCell>(static_cast<std::size_t>(columns * rows))};
  Painter p{screen, colorMode};
  p.fill({0, 0, columns, rows}, kDesktopPattern, ColorRole::kDesktop);
  paintMenuBar(p, columns);
  paintStatusLine(p, columns, rows - 1);
  paintNotice(p);
  return screen;
}

std::optional<FrameLook> firstFrameLook(const FrameTerminal& terminal) {
  for (const KnownTerm& t : kKnownTerms)
    if (terminal.term == t.name && holds(t.where, terminal)) return t.look;
  return std::nullopt;
}

std::string firstFrameBytes(const FrameScreen& screen, const FrameLook& frameLook) {
  // DECSC on the normal screen first: see the end.
  std::string out = "\0337\033[?1049h" + paletteBytes(frameLook) + "\033[?25l";
  std::string look;
  for (int y = 0; y < screen.rows; ++y) {
    out += "\033[" + std::to_string(y + 1) + ";1H";
    for (int x = 0; x < screen.columns;) {
      const FrameCell& c = screen.at(x, y);
      std::string s = sgr(c, frameLook);
      if (s != look) out += look = std::move(s);
      const int blanks = frameLook.eraseBlanks ? blankRun(screen, x, y) : 0;
      const std::string erase = "\033[" + std::to_string(blanks) + "X";
      const std::string next = "\033[" + std::to_string(y + 1) + ";" + std::to_string(x + blanks + 1) + "H";
      // Erased where the toolkit does: a run inside the row, longer than the bytes that erase it.
      if (x + blanks < screen.columns && blanks > static_cast<int>(erase.size() + next.size())) {
        out += erase + next;
        x += blanks;
        continue;
      }
      out += pc_to_utf8(std::string_view(&c.ch, 1));
      ++x;
    }
  }
  // The toolkit's "\r \b" blanks the first cell of this row in these colours.
  out += "\0338" + sgr(screen.at(0, screen.rows - 1), frameLook);
  return out;
}

std::string_view firstFramePaletteReset(const FrameLook& look) {
  switch (look.palette) {
    case FramePalette::kNone: return "";
    case FramePalette::kXterm: return "\033]104\007";
    case FramePalette::kLinux: return "\033]R";
  }
  return "";
}

std::string firstFrameLeave(const FrameLook& look) {
  std::string out = "\033[0m" + std::string(firstFramePaletteReset(look));
  // The console has no alternate screen: the frame is cleared, as the
  // toolkit clears its own at the end there.
  if (look.palette == FramePalette::kLinux) out += "\033[H\033[J";
  return out + "\033[?25h\033[?1049l";
}
