// The sky view window and its chart on the widget toolkit.
#include "app/windows/sky_window.h"

#include <algorithm>
#include <cstring>
#include <string>

// ---- TSkyChart ---------------------------------------------------------------------

TSkyChart::TSkyChart(tv::TvWindow& window) : FWidget{&window} { unsetFocusable(); }

// Paints row `y` as runs of equal role, one writeText call for each. The inner loop leaves x one
// past the run, so its start is found by going back: a run of 3 that ends with x at 7 began at
// column 4.
void TSkyChart::paintRow(int y) {
  int x = 0;
  while (x < cells_.width()) {
    const monitor::Role role = cells_.at(x, y).role;
    std::string run;
    for (; x < cells_.width() && cells_.at(x, y).role == role; ++x) run += cells_.at(x, y).ch;
    const int from = x - static_cast<int>(run.size());
    // Print position (x, y) is the chart's own cell (x, y).
    tv::writeText(*this, {from, y}, run,
                  tv::windowEntry(role == monitor::Role::kHighlight ? 2 : 1));
  }
}

// Returns whether a row differed, even when the chart is hidden and nothing was painted; draw()
// then paints the stored cells later.
bool TSkyChart::setCells(monitor::SkyCells cells) {
  const bool resized = cells.width() != cells_.width() || cells.height() != cells_.height();
  monitor::SkyCells old = std::move(cells_);
  cells_ = std::move(cells);
  bool painted = false;
  for (int y = 0; y < cells_.height(); ++y) {
    // After a size change each row counts as changed, and the old cells, which may have fewer rows
    // or columns, are not read.
    bool same = !resized;
    for (int x = 0; same && x < cells_.width(); ++x) same = cells_.at(x, y) == old.at(x, y);
    if (same) continue;
    if (isShown()) paintRow(y);
    painted = true;
  }
  return painted;
}

void TSkyChart::draw() {
  for (int y = 0; y < cells_.height(); ++y) paintRow(y);
}

// ---- TCellsWindow -------------------------------------------------------------------

TCellsWindow::TCellsWindow(finalcut::FWidget* desktop, std::string_view pcTitle)
    : tv::TvWindow{desktop, tv::desktopExtent(desktop), pcTitle, tv::kNoNumber, tv::WindowLook::kGray,
                   {.move = true, .grow = false, .close = true, .zoom = false}},
      desktop_{desktop},
      cells_{new TSkyChart{*this}} {}

// Both geometries are set before rebuild(), which fits the cells to the interior. Passing false
// keeps setGeometry from calling adjustSize(), which would come back here without end.
void TCellsWindow::layout() {
  const tv::TRect desk = tv::desktopExtent(desktop_);
  setGeometry(tv::fcPos(tv::Space::kDesktop, desk), tv::fcSize(desk), false);
  const tv::TRect inside = interior();
  cells_->setGeometry(tv::fcPoint(tv::Space::kChild, inside.a), tv::fcSize(inside), false);
  rebuild();
}

void TCellsWindow::adjustSize() {
  TvWindow::adjustSize();
  layout();
}

// ---- TSkyWindow --------------------------------------------------------------------

TSkyWindow::TSkyWindow(finalcut::FWidget* desktop) : TCellsWindow{desktop, kTitle} { layout(); }

void TSkyWindow::rebuild() {
  const tv::TRect inside = interior();
  const std::vector<monitor::SkySatellite> satellites = monitor::skySatellites(sky_, selection_);
  const monitor::SkySummary summary = monitor::skySummary(static_cast<int>(sky_.size()), selection_);
  // The loop's pass sends it to the terminal.
  chart().setCells(monitor::skyChartCells(satellites, summary, inside.width(), inside.height()));
}

// Compares raw bytes, so a difference in padding alone merely costs one more rebuild. shown_ lets
// the first call through even if its data equals the initial members, and the empty check keeps a
// null data pointer from memcmp.
void TSkyWindow::showSky(std::span<const TrackingStatusRecord> sky, const SatelliteSelectionRecord& selection) {
  const bool same = shown_ && sky.size() == sky_.size() &&
                    (sky.empty() || std::memcmp(sky.data(), sky_.data(), sky.size_bytes()) == 0) &&
                    std::memcmp(&selection, &selection_, sizeof selection) == 0;
  if (same) return;
  shown_ = true;
  sky_.assign(sky.begin(), sky.end());
  selection_ = selection;
  rebuild();
}
