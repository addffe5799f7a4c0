// The timing view window on the widget toolkit.
#include "app/windows/timing_window.h"

#include <utility>

#include "app/monitor/timing_view.h"

// Shows timing lines in a window that follows the desktop's size. showTiming() makes the lines
// when the model's timing count changes, and setLines() repaints the rows that differ; layout()
// refits both widgets and forces the lines to be made again.
TTimingText::TTimingText(TTimingWindow& window) : FWidget{&window} { unsetFocusable(); }

void TTimingText::setLines(std::vector<std::string> lines) {
  std::vector<std::string> old = std::move(lines_);
  lines_ = std::move(lines);
  // While hidden, the lines are only stored; draw() paints them all later.
  if (!isShown()) return;
  // The size test comes first so that old is not read past its end.
  for (std::size_t y = 0; y < lines_.size(); ++y)
    if (y >= old.size() || old[y] != lines_[y]) tv::writeText(*this, {0, static_cast<int>(y)}, lines_[y], tv::windowEntry(1));
}

void TTimingText::draw() {
  for (std::size_t y = 0; y < lines_.size(); ++y)
    tv::writeText(*this, {0, static_cast<int>(y)}, lines_[y], tv::windowEntry(1));
}

TTimingWindow::TTimingWindow(finalcut::FWidget* desktop)
    : tv::TvWindow{desktop, tv::desktopExtent(desktop), kTitle, tv::kNoNumber, tv::WindowLook::kGray,
                   {.move = true, .grow = false, .close = true, .zoom = false}},
      desktop_{desktop},
      text_{new TTimingText{*this}} {
  layout();
}

void TTimingWindow::layout() {
  const tv::TRect desk = tv::desktopExtent(desktop_);
  setGeometry(tv::fcPos(tv::Space::kDesktop, desk), tv::fcSize(desk), false);
  const tv::TRect inside = extent().grow(-1, -1);
  text_->setGeometry(tv::fcPoint(tv::Space::kChild, inside.a), tv::fcSize(inside), false);
  shown_count_ = UINT32_MAX;  // made again for the new size
  // Null during construction, so the first lines wait for showTiming().
  if (model_) showTiming(*model_);
}

void TTimingWindow::showTiming(const monitor::MonitorModel& model) {
  // Kept for layout() to use later, so the model must outlive this window's use of it.
  model_ = &model;
  if (model.timingCount() == shown_count_) return;
  shown_count_ = model.timingCount();
  const tv::TRect inside = extent().grow(-1, -1);
  text_->setLines(monitor::timingLines(model.primaryTiming(), model.supplementalTiming(), model.timingHistory(),
                                       inside.width(), inside.height()));
}

void TTimingWindow::adjustSize() {
  TvWindow::adjustSize();
  layout();
}
