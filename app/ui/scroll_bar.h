// A scroll bar in the text-mode look: an arrow at each end, the track
// between them and a thumb at the value's place, drawn from the first frame
// on (the toolkit's own bar draws blanks and only once it was moved). Arrows
// step, the track pages, the thumb drags; holding the button repeats.
#pragma once

#include <string>

#include "app/ui/tv_window.h"

namespace tv {

// The cell of the thumb in a bar `length` cells long (1 .. length - 2) for
// `value` within min .. max; 1 when there is nothing to scroll.
int scrollThumbAt(int length, int value, int min, int max);
// The value a thumb dragged to cell `cell` stands for (clamped to the range).
int scrollValueAt(int length, int cell, int min, int max);
// The bar's cells in the PC character set: arrows at both ends, the track
// (0xB1) and the thumb (0xFE); the dark track (0xB2) without a thumb when
// there is nothing to scroll. Bars shorter than 3 cells show only arrows.
std::string scrollBarCells(bool vertical, int length, int value, int min, int max);

enum class ScrollPart { kStepBack, kStepForward, kPageBack, kPageForward, kThumb };
// What a click on `cell` of the bar hits.
ScrollPart scrollPartAt(int length, int cell, int value, int min, int max);

class TScrollBar;

// The view a bar scrolls: told the value the bar moved to.
class ScrollTarget {
 public:
  virtual void scrollBarMoved(TScrollBar& bar, int value) = 0;

 protected:
  ~ScrollTarget() = default;
};

class TScrollBar : public finalcut::FWidget {
 public:
  TScrollBar(finalcut::FWidget* parent, bool vertical);

  void setTarget(ScrollTarget* target) { target_ = target; }
  // Value, range and the steps of a page and of an arrow; redraws.
  void setParams(int value, int min, int max, int pageStep, int arrowStep);
  int value() const { return value_; }
  bool vertical() const { return vertical_; }

  finalcut::FString getClassName() const override { return "TScrollBar"; }

 protected:
  void draw() override;
  void onMouseDown(finalcut::FMouseEvent* ev) override;
  void onMouseMove(finalcut::FMouseEvent* ev) override;
  void onMouseUp(finalcut::FMouseEvent* ev) override;
  void onTimer(finalcut::FTimerEvent* ev) override;

 private:
  int length() const;
  int cellOf(const finalcut::FMouseEvent* ev) const;
  void act(ScrollPart part);
  void moveTo(int value);
  void stopRepeat();

  bool vertical_;
  ScrollTarget* target_ = nullptr;
  int value_ = 0;
  int min_ = 0;
  int max_ = 0;
  int page_step_ = 1;
  int arrow_step_ = 1;
  bool dragging_ = false;
  ScrollPart held_ = ScrollPart::kThumb;  // the part that repeats while held
  int repeat_timer_ = 0;
  int repeat_ticks_ = 0;
  int held_cell_ = 0;
};

}  // namespace tv
