// The viewer's scroll bars: the cells drawn (arrows, track, thumb), where a
// click lands and which value a dragged thumb stands for.
#include <gtest/gtest.h>

#include <string>

#include "app/ui/scroll_bar.h"

namespace {

TEST(ScrollBar, CellsShowTrackAndThumb) {
  struct Case {
    const char* legend;
    bool vertical;
    int length, value, min, max;
    std::string cells;
  };
  const Case cases[] = {
      {"top: thumb next to the up arrow", true, 6, 0, 0, 100, "\x1E\xFE\xB1\xB1\xB1\x1F"},
      {"bottom: thumb next to the down arrow", true, 6, 100, 0, 100, "\x1E\xB1\xB1\xB1\xFE\x1F"},
      {"middle, rounded", true, 6, 50, 0, 100, "\x1E\xB1\xB1\xFE\xB1\x1F"},
      {"horizontal arrows", false, 5, 0, 0, 3, "\x11\xFE\xB1\xB1\x10"},
      {"nothing to scroll: dark track, no thumb", true, 5, 0, 0, 0, "\x1E\xB2\xB2\xB2\x1F"},
      {"a value outside the range is shown at its end", false, 5, 9, 0, 3, "\x11\xB1\xB1\xFE\x10"},
      {"too short for a track", true, 2, 0, 0, 10, "\x1E\x1F"},
      {"no room at all", true, 0, 0, 0, 10, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(tv::scrollBarCells(c.vertical, c.length, c.value, c.min, c.max), c.cells);
  }
}

TEST(ScrollBar, ClicksHitArrowsTrackAndThumb) {
  struct Case {
    const char* legend;
    int cell;
    tv::ScrollPart part;
  };
  // Length 10, range 0..100, value 50: the thumb at cell 5.
  const Case cases[] = {
      {"first cell: back arrow", 0, tv::ScrollPart::kStepBack},
      {"last cell: forward arrow", 9, tv::ScrollPart::kStepForward},
      {"track before the thumb", 1, tv::ScrollPart::kPageBack},
      {"track after the thumb", 6, tv::ScrollPart::kPageForward},
      {"the thumb", 5, tv::ScrollPart::kThumb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(tv::scrollPartAt(10, c.cell, 50, 0, 100), c.part);
  }
}

// Dragging the thumb to a cell and drawing the value it gives puts the thumb
// back on that cell, for short and long ranges.
TEST(ScrollBar, DraggedThumbStaysWhereItWasDropped) {
  for (int max : {1, 7, 20, 1000, 3000000}) {
    for (int cell = 1; cell <= 20; ++cell) {
      SCOPED_TRACE("max " + std::to_string(max) + " cell " + std::to_string(cell));
      const int value = tv::scrollValueAt(22, cell, 0, max);
      EXPECT_GE(value, 0);
      EXPECT_LE(value, max);
      if (max >= 19) {
        EXPECT_EQ(tv::scrollThumbAt(22, value, 0, max), cell);
      }
    }
  }
  EXPECT_EQ(tv::scrollValueAt(22, 0, 0, 100), 0);    // beyond the track: clamped
  EXPECT_EQ(tv::scrollValueAt(22, 40, 0, 100), 100);
}

}  // namespace
