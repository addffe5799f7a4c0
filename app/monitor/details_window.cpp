// The details window and its cells on the widget toolkit.
#include "app/monitor/details_window.h"

#include <utility>

TDetailsWindow::TDetailsWindow(finalcut::FWidget* desktop)
    : tv::TvWindow{desktop, tv::desktopExtent(desktop), kTitle, tv::kNoNumber, tv::WindowLook::kGray,
                   {.move = true, .grow = false, .close = true, .zoom = false}},
      desktop_{desktop},
      cells_{new TSkyChart{*this}} {
  layout();
}

// The window covers the desktop and the cells fill the inside of its one-cell border. The grid's
// size follows from that inside, so the cells are made anew after the geometry is set.
void TDetailsWindow::layout() {
  const tv::TRect desk = tv::desktopExtent(desktop_);
  setGeometry(tv::fcPos(tv::Space::kDesktop, desk), tv::fcSize(desk), false);
  const tv::TRect inside = extent().grow(-1, -1);
  cells_->setGeometry(tv::fcPoint(tv::Space::kChild, inside.a), tv::fcSize(inside), false);
  rebuild();
}

void TDetailsWindow::rebuild() {
  const tv::TRect inside = extent().grow(-1, -1);
  // showDetails replaces input_ whole, so the window's own units and rates are written over the
  // caller's values on each rebuild.
  input_.units = units_;
  input_.line.rateKnown = rate_.known();
  input_.line.bytesPerSecond = rate_.bytesPerSecond();
  input_.line.packetsPerSecond = rate_.packetsPerSecond();
  // The loop's pass sends it to the terminal.
  cells_->setCells(monitor::detailsCells(input_, inside.width(), inside.height()));
}

void TDetailsWindow::showDetails(monitor::DetailsInput in, uint64_t bytesReceived, uint32_t packets,
                                 monitor::LineRate::Clock::time_point now) {
  // Sampled first, so that rebuild already shows rates that include these counts.
  rate_.sample(now, bytesReceived, packets);
  input_ = std::move(in);
  rebuild();
}

void TDetailsWindow::adjustSize() {
  TvWindow::adjustSize();
  layout();
}

void TDetailsWindow::onKeyPress(finalcut::FKeyEvent* ev) {
  const auto key = ev->key();
  // The stored input is drawn again in the new units, without waiting for new data. Other keys go
  // to the base class.
  if (key == static_cast<finalcut::FKey>('u') || key == static_cast<finalcut::FKey>('U')) {
    units_ = monitor::nextUnits(units_);
    rebuild();
    ev->accept();
    return;
  }
  TvWindow::onKeyPress(ev);
}
