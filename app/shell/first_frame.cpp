#include "app/shell/first_frame.h"

#include <cstring>

#include "app/shell/start_notice.h"
#include "app/ui/clock_view.h"
#include "app/ui/commands.h"
#include "app/ui/size_notice.h"
#include "app/ui/static_text.h"
#include "app/ui/status_line.h"
#include "platform/console.h"

namespace {

using tv::ColorRole;

// The terminal numbers its colours in ANSI order, the colour roles in the
// PC's (blue is 1 there, red 4).
constexpr uint8_t kPcToAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// The terminal types whose handling of the frame is known.
struct KnownTerm {
  const char* name;
  FrameColors colors;
  bool tmuxPaneOnly;  // the type GNU screen has too
};
constexpr KnownTerm kKnownTerms[] = {
    {"tmux", FrameColors::k8, false},
    {"tmux-256color", FrameColors::k16, false},
    {"screen", FrameColors::k8, true},
    {"screen-256color", FrameColors::k16, true},
};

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
  p.fill(clockBounds(columns), ' ', ColorRole::kClock);  // blank until the clock's first second
}

void paintStatusLine(Painter& p, int columns, int row) {
  p.fill({0, row, columns, row + 1}, ' ', ColorRole::kStatusNormal);
  for (const StatusCell& c : statusLayout(columns)) {
    p.text(c.x + 1, row, c.hot, ColorRole::kStatusHotKey);
    p.text(c.x + 1 + static_cast<int>(c.hot.size()), row, c.rest, ColorRole::kStatusNormal);
  }
}

void paintNotice(Painter& p) {
  const tv::TRect& r = kNoticeBounds;
  p.fill(r, ' ', ColorRole::kDialogText);
  int y = r.a.y;
  for (const TextLine& l : layoutStaticText(kInitNotice, r.width(), r.height()))
    p.text(r.a.x + l.x, y++, l.text, ColorRole::kDialogText);
}

// SGR for one cell's look: everything reset first, then underline and colours.
std::string sgr(const FrameCell& c, FrameColors colors) {
  auto code = [colors](uint8_t pc, int dark, int bright) {
    const int ansi = kPcToAnsi[pc & 0x0F];
    if (colors == FrameColors::k8) return dark + (ansi & 7);
    return ansi < 8 ? dark + ansi : bright + ansi - 8;
  };
  return std::string("\033[0;") + (c.underline ? "4;" : "") + std::to_string(code(c.color.fg(), 30, 90)) +
         ";" + std::to_string(code(c.color.bg(), 40, 100)) + "m";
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

bool firstFrameFits(int columns, int rows) { return columns >= kNeededColumns && rows >= kNeededRows; }

FrameScreen startScreen(int columns, int rows, bool colorMode) {
  FrameScreen screen{columns, rows, std::vector<FrameCell>(static_cast<std::size_t>(columns * rows))};
  Painter p{screen, colorMode};
  p.fill({0, 0, columns, rows}, kDesktopPattern, ColorRole::kDesktop);
  paintMenuBar(p, columns);
  paintStatusLine(p, columns, rows - 1);
  paintNotice(p);
  return screen;
}

std::optional<FrameColors> firstFrameColors(const FrameTerminal& terminal) {
  for (const KnownTerm& t : kKnownTerms)
    if (terminal.term == t.name && (terminal.tmuxPane || !t.tmuxPaneOnly)) return t.colors;
  return std::nullopt;
}

std::string firstFrameBytes(const FrameScreen& screen, FrameColors colors) {
  // DECSC on the normal screen first: see the end.
  std::string out = "\0337\033[?1049h\033[?25l";
  std::string look;
  for (int y = 0; y < screen.rows; ++y) {
    out += "\033[" + std::to_string(y + 1) + ";1H";
    for (int x = 0; x < screen.columns; ++x) {
      const FrameCell& c = screen.at(x, y);
      std::string s = sgr(c, colors);
      if (s != look) out += look = std::move(s);
      out += pc_to_utf8(std::string_view(&c.ch, 1));
    }
  }
  // The toolkit's "\r \b" blanks the first cell of this row in these colours.
  out += "\0338" + sgr(screen.at(0, screen.rows - 1), colors);
  return out;
}
