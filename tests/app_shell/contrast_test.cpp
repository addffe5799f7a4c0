// The live values' contrast with -C: each colour role that shows them,
// measured as WCAG 2 defines contrast, with the RGB values a terminal of
// the xterm defaults (tmux passes its colours through) shows for the
// colours of the program's own colour table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/ui/colors.h"

namespace {

struct Rgb {
  uint8_t r, g, b;
};

// The 16 colours by their terminal index (SGR 30-37, 90-97), the xterm
// defaults.
constexpr Rgb kTerminalRgb[16] = {
    {0x00, 0x00, 0x00}, {0xcd, 0x00, 0x00}, {0x00, 0xcd, 0x00}, {0xcd, 0xcd, 0x00},
    {0x00, 0x00, 0xee}, {0xcd, 0x00, 0xcd}, {0x00, 0xcd, 0xcd}, {0xe5, 0xe5, 0xe5},
    {0x7f, 0x7f, 0x7f}, {0xff, 0x00, 0x00}, {0x00, 0xff, 0x00}, {0xff, 0xff, 0x00},
    {0x5c, 0x5c, 0xff}, {0xff, 0x00, 0xff}, {0x00, 0xff, 0xff}, {0xff, 0xff, 0xff},
};

// The table's colours are in the PC's order (blue 1, red 4); the terminal
// numbers them the other way round (red 1, blue 4), as the toolkit sends
// them.
Rgb terminalRgb(int pcColour) {
  static constexpr int kTerminalIndex[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kTerminalRgb[kTerminalIndex[pcColour & 7] + (pcColour & 8)];
}

double luminance(Rgb c) {
  const auto linear = [](uint8_t v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrast(tv::ColorAttr a) {
  const double fg = luminance(terminalRgb(a.fg()));
  const double bg = luminance(terminalRgb(a.bg()));
  return (std::max(fg, bg) + 0.05) / (std::min(fg, bg) + 0.05);
}

TEST(Contrast, TheFormulaGivesKnownFigures) {
  EXPECT_NEAR(contrast({0x0F}), 21.0, 1e-9);  // white on black
  EXPECT_NEAR(contrast({0x77}), 1.0, 1e-9);   // gray on gray
  EXPECT_NEAR(contrast({0x7F}), 1.26, 0.01);  // white on the xterm's light gray
}

TEST(Contrast, LiveValuesReachFourAndAHalfToOneInBothModes) {
  // The monitor's live values are palette entry 2 with -C and entry 1
  // without; the sky and details views highlight with entry 2 in both.
  for (const bool colour : {true, false}) {
    SCOPED_TRACE(colour ? "-C" : "black and white");
    for (const int entry : {1, 2}) {
      const tv::ColorAttr a = tv::roleColor(tv::windowEntry(entry), colour);
      EXPECT_GE(contrast(a), 4.5) << "entry " << entry << " attribute 0x" << std::hex << int{a.attr};
    }
  }
  // And the highlight still stands out from the normal text.
  EXPECT_NE(tv::roleColor(tv::windowEntry(2), true).fg(), tv::roleColor(tv::windowEntry(1), true).fg());
}

}  // namespace
