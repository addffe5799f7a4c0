// The monitor window and its table on the widget toolkit.
#include "app/windows/monitor_window.h"

#include <algorithm>

#include "app/ui/message_box.h"
#include "app/base/loop_wait.h"

using finalcut::FPoint;
using finalcut::FSize;

namespace {

// How soon a reported error box opens: at the event loop's next pass.
constexpr int kErrorDelayMs = 1;

}  // namespace

// ---- TTable ------------------------------------------------------------------------

TTable::TTable(TMonitorWindow& window) : FWidget{&window}, window_{window} {
  // Over the interior: the window's extent shrunk by one on every side.
  const tv::TRect interior = tv::TRect{0, 0, monitor::kWindowBounds.width(), monitor::kWindowBounds.height()}.grow(-1, -1);
  setGeometry(tv::fcPoint(tv::Space::kChild, interior.a), tv::fcSize(interior), false);
  unsetFocusable();
}

void TTable::paintRun(int x, int y, int count) {
  const monitor::WindowCells& cells = window_.cells();
  const int end = std::min(x + count, monitor::WindowCells::kWidth - 1);
  x = std::max(x, 1);
  while (x < end) {
    const monitor::Role role = cells.roleAt(x, y);
    int run = x;
    while (run < end && cells.roleAt(run, y) == role) ++run;
    // Window (x, y) is table (x - 1, y - 1).
    tv::writeText(*this, {x - 1, y - 1}, cells.text(x, y, run - x), window_.colorOf(role));
    x = run;
  }
}

void TTable::paint(const monitor::ScreenText& text) {
  if (text.at.y < 1 || text.at.y >= monitor::WindowCells::kHeight - 1) return;
  paintRun(text.at.x, text.at.y, static_cast<int>(text.text.size()));
}

void TTable::draw() {
  for (int y = 1; y < monitor::WindowCells::kHeight - 1; ++y) paintRun(1, y, monitor::kTableWidth);
}

// ---- TMonitorWindow -------------------------------------------------------------------

TMonitorWindow::TMonitorWindow(finalcut::FWidget* desktop, GpsInitData& init,
                               tv::ColorRole highlight, monitor::MonitorSensor& sensor)
    : tv::TvWindow{desktop, monitor::kWindowBounds, monitor::kWindowTitle},
      desktop_{desktop},
      highlight_{highlight},
      model_{sensor, *this, init},
      table_{new TTable{*this}} {
  model_.installHooks();
}

TMonitorWindow::~TMonitorWindow() {
  if (error_timer_ != 0) delTimer(error_timer_);
}

tv::ColorRole TMonitorWindow::colorOf(monitor::Role role) const {
  return role == monitor::Role::kHighlight ? highlight_ : tv::windowEntry(1);
}

void TMonitorWindow::write(const monitor::ScreenText& text) {
  if (!cells_.put(text) || !isShown()) return;
  if (pacing_.wrote(text)) table_->paint(text);
}

void TMonitorWindow::flushing() {
  for (const monitor::ScreenText& t : pacing_.flushed()) table_->paint(t);
}

// The terminal is updated once, at the end of the loop's pass.
void TMonitorWindow::processNotifications() {
  model_.processNotifications();
  model_.watchSensor(monitor::MonitorModel::Clock::now());
}

void TMonitorWindow::drawValues(bool logging) {
  for (const monitor::ScreenText& t : model_.drawValues(logging)) write(t);
}


void TMonitorWindow::startSatelliteCycle() { model_.startSatelliteCycle(); }
void TMonitorWindow::startAlmanacLoad() { model_.startAlmanacLoad(); }
void TMonitorWindow::abortAlmanacLoad() { model_.abortAlmanacLoad(); }
void TMonitorWindow::satelliteTimeout(int16_t periods) { model_.satelliteTimeout(periods); }

void TMonitorWindow::errorBox(std::string_view pcText) {
  if (std::find(errors_.begin(), errors_.end(), pcText) == errors_.end()) errors_.emplace_back(pcText);
  if (showing_error_ || error_timer_ != 0) return;
  // The box's own loop runs the idle steps; opened from inside one of them
  // it would hold them up, so it opens at the loop's next pass.
  error_timer_ = addTimer(kErrorDelayMs);
  appWake();
}

void TMonitorWindow::onTimer(finalcut::FTimerEvent* ev) {
  if (ev->getTimerId() != error_timer_) return;
  delTimer(error_timer_);
  error_timer_ = 0;
  showErrors();
}

void TMonitorWindow::showErrors() {
  showing_error_ = true;
  while (!errors_.empty()) {
    const std::string text = errors_.front();
    errors_.pop_front();
    tv::errorBox(desktop_, text);
  }
  showing_error_ = false;
}
