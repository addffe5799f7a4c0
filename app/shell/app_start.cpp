// The application's start-up: the sensor behind the "Initializing" notice,
// then the monitor window, the configuration and the first satellite cycle.
#include <new>

#include "app/windows/monitor_window.h"
#include "app/shell/app_screen.h"
#include "app/shell/monitor_app.h"
#include "app/shell/start_notice.h"
#include "app/ui/colors.h"
#include "platform/host/files.h"
#include "sensor/library.h"

namespace {

constexpr int kFailedNoticeSeconds = 3;

}  // namespace

bool TMonitorApp::stopRequested() const { return startup_.stopRequest().load(); }

StartOutcome TMonitorApp::start() {
  std::string error;
  settings_.configPath = pc_program_dir(&error) + "FIXDESK.CFG";
  int16_t status;
  {
    TNotice notice{desktop_, kNoticeBounds, kInitNotice};
    notice.show();
    // The start-up blocks for seconds: the notice must be on the screen first.
    forceTerminalUpdate();
    status = startup_.startSensor();
  }
  if (status != 0) return startFailed(status);
  // The loop's one wait is loop_wait_'s: the toolkit's only looks. Set
  // up before anything below can show a box, whose loop is the same.
  finalcut::FKeyboard::setReadBlockingTime(0);
  if (share_ != nullptr) loop_wait_.watch(share_->hook());
  loop_wait_.start(gps_packet_count);
  createMonitorWindow();
  settings_commands_.loadConfiguration();
  pacer_.reset();
  if (window_ != nullptr) window_->startSatelliteCycle();
  // A stop during the start-up (also inside a box it showed) ends the run
  // before the loop, as Alt-X would have.
  return stopRequested() ? StartOutcome::kStopped : StartOutcome::kRunning;
}

StartOutcome TMonitorApp::startFailed(int16_t code) {
  if (stopRequested()) return StartOutcome::kStopped;  // cut short by a stop: no error
  const StartNotice shown =
      startErrorNotice(code, startup_.portOpenError(), static_cast<int>(getWidth()));
  TNotice notice{desktop_, shown.bounds, shown.text};
  notice.show();
  forceTerminalUpdate();
  startup_.stopSensor();
  waitClockSeconds(kFailedNoticeSeconds, startup_.stopRequest());
  return StartOutcome::kFailed;
}

void TMonitorApp::createMonitorWindow() {
  const tv::ColorRole highlight = tv::windowEntry(tv::highlightEntry(options_.colorMonitor));
  try {
    window_ = new TMonitorWindow{desktop_, init_, highlight};
    if (options_.listenOnly) window_->model().listenOnly();
    logging_.showOn(window_->model(), window_->screen());
    window_->show();
  } catch (const std::bad_alloc&) {
    window_ = nullptr;
    outOfMemory();
  }
  if (window_ == nullptr) errorBox("Could not create a view !!");
}

int TMonitorApp::run() { return exec(); }
