// Screen coordinates in the text-mode layout's own terms.
//
// Every position in the application's code is written as the layout gives
// it: 0-based, a rectangle from its top-left corner `a` to the corner `b`
// one past its bottom-right cell, relative to its owner (the screen, the
// desktop below the menu bar, a window whose frame is row 0, or the interior
// inside that frame). tvToFc is the one place that turns such a position
// into the widget toolkit's coordinates (1-based, relative to the owner's
// area after its padding).
#pragma once

namespace tv {

struct TPoint {
  int x = 0;
  int y = 0;
  friend constexpr bool operator==(TPoint, TPoint) = default;
};

struct TRect {
  TPoint a;
  TPoint b;
  constexpr TRect() = default;
  constexpr TRect(int ax, int ay, int bx, int by) : a{ax, ay}, b{bx, by} {}
  constexpr int width() const { return b.x - a.x; }
  constexpr int height() const { return b.y - a.y; }
  // The rectangle shrunk by dx columns and dy rows on every side.
  constexpr TRect grow(int dx, int dy) const { return {a.x - dx, a.y - dy, b.x + dx, b.y + dy}; }
  // A rectangle of w by h centred in this one (rounded toward the top-left).
  constexpr TRect centred(int w, int h) const {
    const int x = a.x + (width() - w) / 2;
    const int y = a.y + (height() - h) / 2;
    return {x, y, x + w, y + h};
  }
  friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

// What a position is relative to.
enum class Space {
  kScreen,    // the whole terminal; for widgets that ignore their owner's padding
  kDesktop,   // the area between the menu bar and the status line: top-level windows
  kPrint,     // a widget's own cells, for print positions (its frame is row 0)
  kChild,     // a framed window's child widget, given in the window's coordinates
};

// A point in the toolkit's coordinates (what finalcut::FPoint takes).
struct FcPoint {
  int x = 0;
  int y = 0;
  friend constexpr bool operator==(FcPoint, FcPoint) = default;
};

// The toolkit counts from 1. Top-level windows sit in the root's area below
// its one-row top padding (the menu bar), so desktop row 0 is toolkit row 1;
// a framed window keeps one cell of padding on every side, so its children
// are placed relative to the interior, which starts at window (1,1).
constexpr FcPoint tvToFc(Space space, TPoint p) {
  struct Offset { int dx, dy; };
  constexpr Offset kOffset[] = {
      /* kScreen  */ {1, 1},
      /* kDesktop */ {1, 1},
      /* kPrint   */ {1, 1},
      /* kChild   */ {0, 0},
  };
  const Offset o = kOffset[static_cast<int>(space)];
  return {p.x + o.dx, p.y + o.dy};
}

// The terminal cell (0-based column, row) where a desktop point lands.
constexpr TPoint desktopToScreen(TPoint p) { return {p.x, p.y + 1}; }

}  // namespace tv
