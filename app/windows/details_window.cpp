// The details window and its cells on the widget toolkit.
#include "app/windows/details_window.h"

#include <utility>

// Turns the latest readings and the line's counts into text cells and gives them to the chart on
// new data, a new size or a units key. layout() runs here because the base constructor could not
// reach this class's rebuild().
TDetailsWindow::TDetailsWindow(finalcut::FWidget* desktop) : TCellsWindow{desktop, kTitle} { layout(); }

void TDetailsWindow::rebuild() {
  const tv::TRect inside = interior();
  input_.units = units_;
  input_.line.rateKnown = rate_.known();
  input_.line.bytesPerSecond = rate_.bytesPerSecond();
  input_.line.packetsPerSecond = rate_.packetsPerSecond();
  // The loop's pass sends it to the terminal.
  chart().setCells(monitor::detailsCells(input_, inside.width(), inside.height()));
}

void TDetailsWindow::showDetails(monitor::DetailsInput in, uint64_t bytesReceived, uint32_t packets,
                                 monitor::LineRate::Clock::time_point now) {
  // Sampled before rebuild(), which reads the rates from rate_.
  rate_.sample(now, bytesReceived, packets);
  // This replaces the units and rates too, so rebuild() fills them in again each time.
  input_ = std::move(in);
  rebuild();
}

void TDetailsWindow::onKeyPress(finalcut::FKeyEvent* ev) {
  const auto key = ev->key();
  if (key == static_cast<finalcut::FKey>('u') || key == static_cast<finalcut::FKey>('U')) {
    units_ = monitor::nextUnits(units_);
    rebuild();
    ev->accept();
    return;
  }
  TvWindow::onKeyPress(ev);
}
