/*
 * Turns a value within a range into the cells of a bar, and mouse events on those cells back into
 * a value. The free functions do the arithmetic, and drawing, clicks and drags all go through
 * them, so a click hits what was drawn. Mouse changes pass through moveTo, which clamps and stores
 * the value and tells the target, while setParams changes the bar without telling it. A press
 * outside the thumb acts at once and starts a timer that repeats the action until the button is
 * released.
 */
#include "app/ui/scroll_bar.h"

#include <algorithm>

#include "app/base/pc_glyphs.h"
#include "app/ui/screen_charset.h"

namespace tv {

namespace {

// Back arrow, forward arrow, track, thumb, track without a thumb.
constexpr char kVerticalChars[] = "\x1E\x1F\xB1\xFE\xB2";
constexpr char kHorizontalChars[] = "\x11\x10\xB1\xFE\xB2";

constexpr int kRepeatMs = 50;
constexpr int kRepeatDelayTicks = 6;  // the first repeat after about 300 ms

}  // namespace

// Rounds to the nearest cell: in a bar of 10, inner is 7, and value 50 of 0 .. 100 gives (350 +
// 50) / 100 + 1 = 5.
int scrollThumbAt(int length, int value, int min, int max) {
  // Widened before the subtraction, so that a range beyond int does not overflow where long is
  // larger.
  const long range = static_cast<long>(max) - min;
  const int inner = std::max(length, 3) - 3;  // cells the thumb moves over, less one
  if (range <= 0) return 1;
  const long v = std::clamp<long>(static_cast<long>(value) - min, 0, range);
  return static_cast<int>((v * inner + range / 2) / range) + 1;
}

// The inverse of scrollThumbAt: cell 5 of 10 in 0 .. 100 gives (4 * 100 + 3) / 7 = 57, which maps
// back to cell 5.
int scrollValueAt(int length, int cell, int min, int max) {
  const long range = static_cast<long>(max) - min;
  const int inner = std::max(length, 3) - 3;
  // A bar of 3 cells has a single place for the thumb, so inner is 0 and must not be divided by.
  if (range <= 0 || inner == 0) return min;
  const long c = std::clamp(cell - 1, 0, inner);
  return static_cast<int>((c * range + inner / 2) / inner + min);
}

std::string scrollBarCells(bool vertical, int length, int value, int min, int max) {
  const char* chars = vertical ? kVerticalChars : kHorizontalChars;
  if (length <= 0) return {};
  std::string cells(static_cast<std::size_t>(length), max > min ? chars[2] : chars[4]);
  // Below 3 cells, the thumb's cell 1 would be the forward arrow's or lie outside the string.
  if (max > min && length >= 3) cells[static_cast<std::size_t>(scrollThumbAt(length, value, min, max))] = chars[3];
  cells.front() = chars[0];
  if (length >= 2) cells.back() = chars[1];
  return cells;
}

// The arrows also take the cells beyond the ends, so a pointer that has left the bar lengthwise
// counts as on an arrow.
ScrollPart scrollPartAt(int length, int cell, int value, int min, int max) {
  if (cell <= 0) return ScrollPart::kStepBack;
  if (cell >= length - 1) return ScrollPart::kStepForward;
  const int thumb = scrollThumbAt(length, value, min, max);
  if (cell < thumb) return ScrollPart::kPageBack;
  if (cell > thumb) return ScrollPart::kPageForward;
  return ScrollPart::kThumb;
}

TScrollBar::TScrollBar(finalcut::FWidget* parent, bool vertical)
    : FWidget{parent}, vertical_{vertical} {
  // The bar lies on its window's frame, outside the interior.
  ignorePadding();
  unsetFocusable();
}

void TScrollBar::setParams(int value, int min, int max, int pageStep, int arrowStep) {
  min_ = min;
  max_ = std::max(min, max);
  value_ = std::clamp(value, min_, max_);
  page_step_ = pageStep;
  arrow_step_ = arrowStep;
  redraw();
}

int TScrollBar::length() const { return static_cast<int>(vertical_ ? getHeight() : getWidth()); }

int TScrollBar::cellOf(const finalcut::FMouseEvent* ev) const {
  return (vertical_ ? ev->getY() : ev->getX()) - 1;
}

// Not through writeText: the arrows are control bytes of the PC character
// set, shown as their pictures.
void TScrollBar::draw() {
  const std::wstring cells = pcGlyphs(scrollBarCells(vertical_, length(), value_, min_, max_));
  print() << tv::fcColors(tv::ColorRole::kScrollBar);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const int at = static_cast<int>(i);
    print() << tv::fcPoint(tv::Space::kPrint, vertical_ ? tv::TPoint{0, at} : tv::TPoint{at, 0})
            << screenChar(cells[i]);
  }
}

void TScrollBar::moveTo(int value) {
  value = std::clamp(value, min_, max_);
  // At a limit the clamped value is unchanged, and the target is not called again.
  if (value == value_) return;
  value_ = value;
  // The target sets the bar again from its own limits (and redraws it).
  if (target_ != nullptr) target_->scrollBarMoved(*this, value);
  redraw();
}

void TScrollBar::act(ScrollPart part) {
  switch (part) {
    case ScrollPart::kStepBack: moveTo(value_ - arrow_step_); break;
    case ScrollPart::kStepForward: moveTo(value_ + arrow_step_); break;
    case ScrollPart::kPageBack: moveTo(value_ - page_step_); break;
    case ScrollPart::kPageForward: moveTo(value_ + page_step_); break;
    case ScrollPart::kThumb: break;
  }
}

void TScrollBar::onMouseDown(finalcut::FMouseEvent* ev) {
  if (ev->getButton() != finalcut::MouseButton::Left) return;
  // A second press must not leave the earlier timer running, since only one id is kept.
  stopRepeat();
  held_cell_ = cellOf(ev);
  held_ = scrollPartAt(length(), held_cell_, value_, min_, max_);
  if (held_ == ScrollPart::kThumb) {
    dragging_ = true;
    return;
  }
  act(held_);
  repeat_ticks_ = 0;
  repeat_timer_ = addTimer(kRepeatMs);
}

void TScrollBar::onMouseMove(finalcut::FMouseEvent* ev) {
  if (ev->getButton() != finalcut::MouseButton::Left) return;
  if (dragging_) {
    moveTo(scrollValueAt(length(), cellOf(ev), min_, max_));
  } else {
    // held_ stays as pressed: repeating pauses while the pointer is on another part and resumes
    // when it returns.
    held_cell_ = cellOf(ev);
  }
}

void TScrollBar::onMouseUp(finalcut::FMouseEvent*) {
  dragging_ = false;
  stopRepeat();
}

void TScrollBar::onTimer(finalcut::FTimerEvent*) {
  // Ticks 1 to 5 do nothing; from the sixth on, each one acts.
  if (++repeat_ticks_ < kRepeatDelayTicks) return;
  // Paging stops once the thumb has come to the cell held.
  if (scrollPartAt(length(), held_cell_, value_, min_, max_) != held_) return;
  act(held_);
}

void TScrollBar::stopRepeat() {
  if (repeat_timer_ != 0) delTimer(repeat_timer_);
  repeat_timer_ = 0;
}

}  // namespace tv
