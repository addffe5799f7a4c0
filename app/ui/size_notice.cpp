#include "app/ui/size_notice.h"

#include <algorithm>
#include <cstdio>

#include "app/ui/tv_window.h"

namespace tv {

std::vector<std::string> sizeNoticeLines(int columns, int rows) {
  char needs[64], has[64];
  std::snprintf(needs, sizeof needs, "The monitor needs a terminal of %dx%d.", kNeededColumns, kNeededRows);
  std::snprintf(has, sizeof has, "This one is %dx%d.", columns, rows);
  return {needs, has, "Enlarge it to go on."};
}

TSizeNotice::TSizeNotice(finalcut::FWidget* parent) : FWindow{parent} {
  ignorePadding();
  setAlwaysOnTop();
  unsetFocusable();
  holdOutput();
  follow();
}

void TSizeNotice::adjustSize() {
  FWindow::adjustSize();
  // At once: the toolkit draws the new size before the next pass.
  holdOutput();
  // Not while the toolkit walks its windows: showing and raising one
  // reorders them. At the loop's next pass instead.
  watch(kSoonMs);
}

void TSizeNotice::onTimer(finalcut::FTimerEvent*) { follow(); }

void TSizeNotice::watch(int ms) {
  // An equal interval keeps the running timer, so repeated calls do not put off its next tick.
  if (timer_ms_ == ms) return;
  if (timer_ != 0) delTimer(timer_);
  timer_ = ms > 0 ? addTimer(ms) : 0;
  timer_ms_ = ms;
}

void TSizeNotice::holdOutput() {
  const auto* root = getRootWidget();
  const bool tooSmall = static_cast<int>(root->getWidth()) < kLeastColumns ||
                        static_cast<int>(root->getHeight()) < kLeastRows;
  if (tooSmall == held_) return;
  held_ = tooSmall;
  setTerminalUpdates(tooSmall ? TerminalUpdate::Stop : TerminalUpdate::Start);
}

void TSizeNotice::follow() {
  holdOutput();
  const auto* root = getRootWidget();
  const int columns = static_cast<int>(root->getWidth());
  const int rows = static_cast<int>(root->getHeight());
  if (columns < kNeededColumns || rows < kNeededRows) {
    const finalcut::FSize size{root->getWidth(), root->getHeight()};
    if (!isShown() || getSize() != size) {
      setGeometry(finalcut::FPoint{1, 1}, size, false);
      show();
      redraw();
    }
    // Notices opened later (the start-up's) stay under it.
    if (raiseWindow()) redraw();
    watch(kOnTopMs);
    return;
  }
  watch(0);
  // Hidden also before it was ever shown: the desktop's show skips it then.
  const bool covered = isShown();
  hide();
  if (covered) getRootWidget()->redraw();
}

void TSizeNotice::draw() {
  const int w = static_cast<int>(getWidth());
  const int h = static_cast<int>(getHeight());
  const std::vector<std::string> lines = sizeNoticeLines(w, h);
  // With 24 rows and 3 lines the text starts at row (24 - 3) / 2 = 10.
  const int top = std::max(0, (h - static_cast<int>(lines.size())) / 2);
  for (int y = 0; y < h; ++y) {
    const int i = y - top;
    std::string text;
    if (i >= 0 && i < static_cast<int>(lines.size())) {
      const std::string& l = lines[static_cast<std::size_t>(i)];
      text = std::string(static_cast<std::size_t>(std::max(0, (w - static_cast<int>(l.size())) / 2)), ' ') + l;
    }
    // Padding to the full width makes the rows without text cover what lies below too.
    tv::writeText(*this, {0, y}, text, tv::ColorRole::kDialogText, w);
  }
}

}  // namespace tv
