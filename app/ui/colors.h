// Colour roles of the windowed screen.
//
// Each role is one text attribute byte of the PC text screen (background in
// the high four bits, foreground in the low four, colours in the PC order
// black, blue, green, cyan, red, magenta, brown, light gray, then the bright
// ones). The colour table is used with -C; without it the screen is black
// and white. A window's palette entry 1 is its normal text, entry 2 its
// highlight; live values use entry `highlightEntry` (2 with -C, else 1).
// The gray window's highlight is blue (reversed in black and white, where
// only the sky and details views use it), not white: white on light gray
// reaches a contrast of 1.3:1 in a terminal's default colours, blue 7.5:1.
#pragma once

#include <cstdint>

namespace tv {

enum class ColorRole : uint8_t {
  kDesktop,          // the background pattern
  kMenuNormal,       // menu bar and menu boxes
  kMenuHotKey,
  kMenuSelected,
  kMenuSelectedHotKey,
  kMenuDisabled,
  kStatusNormal,     // status line
  kStatusHotKey,
  kClock,            // the clock on the menu bar line
  kWindowFramePassive,  // gray window: palette entry 1 also is its normal text
  kWindowFrameActive,   // gray window: palette entry 2
  kWindowText,          // gray window entry 1
  kWindowHighlight,     // gray window entry 2
  kViewerFramePassive,  // file viewer window (blue look)
  kViewerFrameActive,
  kViewerText,
  kScrollBar,
  kDialogFrame,
  kDialogText,
  kDialogLabelHotKey,
  kButtonNormal,
  kButtonDefault,
  kButtonHotKey,
  kInputLine,
  kInputSelected,
  kListNormal,
  kListSelected,
  kShadow,
  kErrorText,
  kCount
};

struct ColorAttr {
  uint8_t attr;
  constexpr uint8_t fg() const { return attr & 0x0F; }
  constexpr uint8_t bg() const { return attr >> 4; }
};

// role                      colour  black and white
inline constexpr ColorAttr kRoleTable[][2] = {
    /* kDesktop             */ {{0x71}, {0x70}},
    /* kMenuNormal          */ {{0x70}, {0x70}},
    /* kMenuHotKey          */ {{0x74}, {0x7F}},
    /* kMenuSelected        */ {{0x20}, {0x07}},
    /* kMenuSelectedHotKey  */ {{0x24}, {0x0F}},
    /* kMenuDisabled        */ {{0x78}, {0x78}},
    /* kStatusNormal        */ {{0x70}, {0x70}},
    /* kStatusHotKey        */ {{0x74}, {0x7F}},
    /* kClock               */ {{0x70}, {0x70}},
    /* kWindowFramePassive  */ {{0x70}, {0x70}},
    /* kWindowFrameActive   */ {{0x7F}, {0x7F}},
    /* kWindowText          */ {{0x70}, {0x70}},
    /* kWindowHighlight     */ {{0x71}, {0x07}},
    /* kViewerFramePassive  */ {{0x17}, {0x07}},
    /* kViewerFrameActive   */ {{0x1F}, {0x0F}},
    /* kViewerText          */ {{0x1E}, {0x07}},
    /* kScrollBar           */ {{0x31}, {0x70}},
    /* kDialogFrame         */ {{0x7F}, {0x7F}},
    /* kDialogText          */ {{0x70}, {0x70}},
    /* kDialogLabelHotKey   */ {{0x7E}, {0x7F}},
    /* kButtonNormal        */ {{0x20}, {0x07}},
    /* kButtonDefault       */ {{0x2B}, {0x0F}},
    /* kButtonHotKey        */ {{0x2E}, {0x0F}},
    /* kInputLine           */ {{0x1F}, {0x0F}},
    /* kInputSelected       */ {{0x2F}, {0x70}},
    /* kListNormal          */ {{0x30}, {0x07}},
    /* kListSelected        */ {{0x2F}, {0x70}},
    /* kShadow              */ {{0x08}, {0x08}},
    /* kErrorText           */ {{0x70}, {0x70}},
};
static_assert(sizeof(kRoleTable) / sizeof(kRoleTable[0]) == static_cast<int>(ColorRole::kCount));

constexpr ColorAttr roleColor(ColorRole role, bool colorMode) {
  return kRoleTable[static_cast<int>(role)][colorMode ? 0 : 1];
}

// The palette entry live values are drawn with: 2 with the colour option,
// else 1.
constexpr int highlightEntry(bool colorMode) { return colorMode ? 2 : 1; }

// A gray window's palette entry (1 = normal text, 2 = highlight) as a role.
constexpr ColorRole windowEntry(int entry) {
  return entry == 2 ? ColorRole::kWindowHighlight : ColorRole::kWindowText;
}

}  // namespace tv
