/*
 * Shows the PC clock's time of day in a small window kept on top. update() stores the text and
 * asks for a redraw, and draw() only writes what is stored, so the time shown moves on only
 * through update().
 */
#include "app/ui/clock_view.h"

#include <cstddef>

namespace tv {

// Digit by digit, without a formatted print: the loop asks for it on
// every pass.
std::string clockText(const PcDateTime& t) {
  std::string text = "00:00:00";
  // The remainder keeps each part to two digits, so both characters stay within '0' to '9': 7
  // gives "07".
  const unsigned parts[] = {unsigned(t.hour) % 100u, unsigned(t.minute) % 100u, unsigned(t.second) % 100u};
  for (std::size_t i = 0; i < 3; ++i) {
    text[3 * i] = static_cast<char>('0' + parts[i] / 10);
    text[3 * i + 1] = static_cast<char>('0' + parts[i] % 10);
  }
  return text;
}

std::string clockTextNow() { return clockText(pc_clock().now()); }

tv::TRect clockBounds(int width) { return {width - 9, 0, width, 1}; }

TClockView::TClockView(finalcut::FWidget* parent, const tv::TRect& screenBounds)
    : FWindow{parent} {
  ignorePadding();
  setGeometry(tv::fcPoint(tv::Space::kScreen, screenBounds.a), tv::fcSize(screenBounds), false);
  // The on-top list is only reordered by raiseWindow.
  setAlwaysOnTop();
  raiseWindow();
  unsetFocusable();
}

void TClockView::adjustSize() {
  // The base class goes first, so that the place set below is the one that stays.
  FWindow::adjustSize();
  const tv::TRect bounds = clockBounds(static_cast<int>(getRootWidget()->getWidth()));
  setGeometry(tv::fcPoint(tv::Space::kScreen, bounds.a), tv::fcSize(bounds), false);
}

void TClockView::update() {
  time_text_ = clockTextNow();
  redraw();
}

void TClockView::draw() {
  tv::writeText(*this, {0, 0}, time_text_, tv::ColorRole::kClock, static_cast<int>(getWidth()));
}

}  // namespace tv
