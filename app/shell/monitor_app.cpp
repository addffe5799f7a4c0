#include "app/shell/monitor_app.h"

#include <time.h>

#include <new>

#include "app/windows/monitor_window.h"
#include "app/windows/details_window.h"
#include "app/windows/sky_window.h"
#include "app/windows/timing_window.h"
#include "app/shell/app_screen.h"
#include "app/ui/clock_view.h"
#include "app/base/commands.h"
#include "app/ui/dos_shell.h"
#include "app/ui/file_dialogs.h"
#include "app/ui/file_viewer.h"
#include "app/ui/type_ahead.h"
#include "app/base/loop_wait.h"
#include "platform/pc/line.h"
#include "platform/host/pc_clock.h"
#include "sensor/services.h"

using finalcut::FKey;

namespace {

// Past the toolkit's key time-out, after which a lone Esc counts as Esc.
constexpr std::chrono::milliseconds kEscapeMargin{5};
constexpr int kIdlePassesMax = 4;  // bounded, so news on every tick cannot hold the loop
constexpr int kPassesInHookMax = 64;  // the same for a sensor that never pauses
constexpr const char* kListenOnlyRefusal =
    "\003Not available in listen-only mode: nothing is sent to the sensor.";

// The toolkit's key codes of the bound keys (Alt-F3 arrives as kf51 under
// the xterm and tmux descriptions).
struct KeyBinding {
  FKey key;
  HotKey hot;
};
constexpr KeyBinding kKeyBindings[] = {
    {FKey::F3, HotKey::kF3},         {FKey::F5, HotKey::kF5},         {FKey::F6, HotKey::kF6},
    {FKey::F10, HotKey::kF10},         {FKey::F7, HotKey::kF7},
    {FKey::Meta_x, HotKey::kAltX},   {FKey::Meta_m, HotKey::kAltM},
    {FKey::Meta_f3, HotKey::kAltF3}, {FKey::F51, HotKey::kAltF3},
};

}  // namespace

TMonitorApp::TMonitorApp(const int& argc, char** argv, const StartupOptions& options,
                         GpsInitData& init, SensorStartup& startup, SensorShare* share)
    : FApplication{argc, argv},
      options_{options},
      init_{init},
      startup_{startup},
      share_{share},
      settings_commands_{settings_, init_, dialogs_, pc_clock(), gps_query_time_status},
      logging_{settings_, dialogs_} {
  buildScreen();
}

TMonitorApp::~TMonitorApp() {
  logging_.close();
  // A menu's title item lives inside the menu object but is listed as the
  // menu bar's child: the menus go first, while the bar still stands.
  for (auto* menu : menus_) delete menu;
  loop_wait_.stop();
  appWakeRemove();
}

void TMonitorApp::errorBox(std::string_view text) { tv::errorBox(desktop_, text); }

int16_t TMonitorApp::messageBox(std::string_view text, MessageKind kind) {
  return tv::messageBox(desktop_, text, kind);
}

void TMonitorApp::outOfMemory() {
  messageBox("Not enough memory available to complete operation.", MessageKind::kError);
}

bool TMonitorApp::handleHotKey(FKey key) {
  for (const KeyBinding& b : kKeyBindings)
    if (b.key == key) {
      leaveMenus();
      handleCommand(commandForKey(b.hot));
      return true;
    }
  // Alt-0 .. Alt-9 select a numbered window.
  const auto k = static_cast<int>(key);
  const auto alt0 = static_cast<int>(FKey::Meta_0);
  if (k >= alt0 && k <= alt0 + 9) {
    selectWindow(k - alt0);
    return true;
  }
  return false;
}

void TMonitorApp::handleCommand(int16_t command) {
  switch (command) {
    case cmQuit: FApplication::exit(kExitOk); return;
    case cmMenu: openMenuBar(); return;
    case cmClose: closeActiveWindow(); return;
    case cmHelp: return;  // there is no help system
    case cmAbout: tv::aboutBox(desktop_); return;
    case cmOpenFile: openFile(); return;
    case cmChangeDir: changeDir(); return;
    case cmDosShell: dosShell(); return;
    case cmLogInterval: settings_commands_.logIntervalDialog(); return;
    case cmLocalOffset: settings_commands_.localOffsetDialog(); return;
    case cmSetClock: setClock(); return;
    case cmToggleLogging: logging_.toggleLogging(); return;
    case cmMark: logging_.mark(); return;
    case cmSkyView: openSkyView(); return;
    case cmTimingView: openTimingView(); return;
    case cmDetailsView: openDetails(); return;
    default: return;
  }
}

void TMonitorApp::openFile() {
  logging_.flush();
  std::string path;
  if (!tv::runOpenFileDialog(desktop_, &path)) return;
  try {
    auto* viewer = new tv::TFileViewWindow{desktop_, path};
    if (!viewer->valid()) {
      viewer->close();
      return;
    }
    viewer->show();
  } catch (const std::bad_alloc&) {
    outOfMemory();
  }
}

template <typename Window>
Window* TMonitorApp::onDesktop() const {
  for (auto* child : desktop_->getChildren())
    if (auto* window = dynamic_cast<Window*>(child)) return window;
  return nullptr;
}

template <typename Window>
Window* TMonitorApp::stillOpen(bool& open) const {
  if (!open) return nullptr;
  Window* window = onDesktop<Window>();
  open = window != nullptr;
  return window;
}

TSkyWindow* TMonitorApp::skyWindow() const { return onDesktop<TSkyWindow>(); }

void TMonitorApp::openSkyView() {
  if (TSkyWindow* open = skyWindow()) {
    bringForward(open);
    return;
  }
  try {
    auto* sky = new TSkyWindow{desktop_};
    sky_open_ = true;
    if (window_ != nullptr) sky->showSky(window_->model().lastSky(), window_->model().selection());
    sky->show();
  } catch (const std::bad_alloc&) {
    outOfMemory();
  }
}

TTimingWindow* TMonitorApp::timingWindow() const { return onDesktop<TTimingWindow>(); }

void TMonitorApp::openTimingView() {
  if (TTimingWindow* open = timingWindow()) {
    bringForward(open);
    return;
  }
  try {
    auto* timing = new TTimingWindow{desktop_};
    timing_open_ = true;
    if (window_ != nullptr) timing->showTiming(window_->model());
    timing->show();
  } catch (const std::bad_alloc&) {
    outOfMemory();
  }
}

TDetailsWindow* TMonitorApp::detailsWindow() const { return onDesktop<TDetailsWindow>(); }

void TMonitorApp::openDetails() {
  if (TDetailsWindow* open = detailsWindow()) {
    bringForward(open);
    return;
  }
  try {
    auto* details = new TDetailsWindow{desktop_};
    details_open_ = true;
    if (window_ != nullptr) window_->model().openDetails();
    details_at_ = {};
    showDetails(*details);
    details->show();
  } catch (const std::bad_alloc&) {
    outOfMemory();
  }
}

// Worked out again when bytes came in or a second passed.
void TMonitorApp::showDetails(TDetailsWindow& details) {
  const int com = sensorComPort(options_.commPort);
  PcLineSettings settings{};
  uint64_t bytes = 0;
  pc_com_status(com, &settings, &bytes);
  const auto now = std::chrono::steady_clock::now();
  if (bytes == details_bytes_ && now - details_at_ < std::chrono::seconds(1)) return;
  details_bytes_ = bytes;
  details_at_ = now;
  monitor::DetailsInput in;
  if (window_ != nullptr) window_->model().fillDetails(&in);
  const char* device = pc_com_device(com);
  in.line.device = "COM" + std::to_string(com) + (device != nullptr && device[0] != '\0' ? std::string(" ") + device : "");
  in.line.baud = settings.baud;
  in.line.dataBits = settings.data_bits;
  in.line.parity = settings.parity;
  in.line.stopBits = settings.stop_bits;
  details.showDetails(std::move(in), bytes, gps_packet_count(), now);
}

void TMonitorApp::changeDir() { tv::runChangeDirDialog(desktop_); }

void TMonitorApp::dosShell() {
  tv::runDosShell(startup_.stopRequest());
  getRootWidget()->redraw();
  putVTerm();
}

// Called on every pass of the event loop (also inside modal loops) when no
// event waits; it ends with the loop's one wait (LoopWait::wait), which
// lasts until a key, the sensor's bytes (read and handled there), a wake-up
// or the next whole second.
void TMonitorApp::processExternalUserEvent() {
  if (stopRequested()) {
    FApplication::exit(kExitOk);
    return;
  }
  if (runClosing()) return;
  // Keys typed ahead of a dialog that has closed go on now.
  while (tv::typeAheadDue()) tv::sendTypeAhead();
  if (runClosing()) return;
  if (in_idle_) {  // a box the pass opened: its news waits for the pass
    appWakeTake();
    loop_wait_.wait();
    return;
  }
  // A wait that ended for the sensor's news alone leaves the toolkit
  // nothing to do (no key, no signal, no timer of its own): the next pass
  // runs here, which spares a pass of the toolkit's loop for each of the
  // satellite cycle's answers. Back to the toolkit once a second at least,
  // when the second is on the screen.
  for (int pass = 0; pass < kPassesInHookMax; ++pass) {
    const bool secondShown = idlePass();
    // Keys kept by a box the pass ran go on before the terminal is read.
    while (tv::typeAheadDue()) tv::sendTypeAhead();
    if (runClosing() || eventInQueue()) return;
    if (!loop_wait_.wait() || secondShown || stopRequested()) return;
    if (const auto* timers = getTimerList(); timers != nullptr && !timers->empty()) return;
  }
}

// A modal run that was ended returns first: no pass, no wait. Its end,
// when queued since the toolkit's pass (a kept key ended the dialog), goes
// out now: the toolkit's next pass would read more keys first, for a
// dialog that is closing.
bool TMonitorApp::runClosing() {
  if (!tv::runEnding()) return false;
  if (eventInQueue()) sendQueuedEvents();
  return true;
}

// One pass of the idle steps, ending with the terminal update it asks for.
bool TMonitorApp::idlePass() {
  // Keys need a receiver (see keyReceiver).
  tv::keyReceiver();
  appWakeTake();
  // A lone Esc (or the start of a sequence) waits in the keyboard's buffer
  // for the key time-out, which is only looked at when the loop wakes.
  if (auto& keyboard = finalcut::FKeyboard::getInstance();
      keyboard.hasPendingInput() || keyboard.getKeyBuffer()[0] != '\0')
    loop_wait_.soon(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::microseconds(finalcut::FKeyboard::getKeypressTimeout())) +
                       kEscapeMargin);
  in_idle_ = true;
  // A wake-up that came during the pass found the loop outside its wait and
  // was lost: what it announced is taken now, not after a whole wait.
  bool newSecond = false;
  for (int pass = 0; pass < kIdlePassesMax; ++pass) {
    everyPass();
    if (pacer_.newSecond(tv::clockTextNow().c_str())) {
      second();
      newSecond = true;
    }
    if (!appWakeTake()) break;
  }
  in_idle_ = false;
  // The loop may sleep for a second next: what changed goes out first.
  return flushPass(newSecond);
}

// A new value, the clock's second, or what a key or a dialog changed is
// sent at once; texts that only show the satellite cycle or the almanac
// load going on wait for the next of those, and the clock's second for a
// position due just after it (SecondFlush). Every write to the terminal
// costs its emulator a redraw.
bool TMonitorApp::flushPass(bool newSecond) {
  const auto now = SecondFlush::Clock::now();
  if (newSecond)
    if (const auto wait = second_flush_.second(now); wait.count() > 0) loop_wait_.soon(wait);
  if (window_ != nullptr && window_->model().positionsRead() != positions_seen_) {
    positions_seen_ = window_->model().positionsRead();
    second_flush_.position(now);
  }
  const bool clockWaits = second_flush_.holding(now);
  const bool second = second_flush_.due(now);
  const bool window = window_ != nullptr && window_->flushWanted(second);
  if (!window && !second && !screenChanged(clockWaits)) return false;
  if (window_ != nullptr) window_->flushing();
  forceTerminalUpdate();
  const bool secondShown = second_flush_.pending();
  second_flush_.flushed();
  return secondShown;
}

bool TMonitorApp::screenChanged(bool clockWaits) const {
  if (hasPendingTerminalUpdates() || (getVirtualDesktop() != nullptr && getVirtualDesktop()->has_changes))
    return true;
  const finalcut::FWidget* clock = clockWaits ? clock_ : nullptr;
  if (const auto* windows = getWindowList())
    for (const auto* w : *windows)
      if (w != clock && w->getVWin() != nullptr && w->getVWin()->has_changes) return true;
  return false;
}

// The monitor window's parts of the pacing do nothing without the window
// (it could not be made); no satellite cycle is ever started for it.
void TMonitorApp::everyPass() {
  if (window_ == nullptr) {
    if (share_ != nullptr) share_->feed();
    return;
  }
  window_->processNotifications();
  if (share_ != nullptr) share_->feed(window_->model().lastSky());
  window_->drawValues(logging_.logging());
  logging_.everyCall(LoggingCommands::Clock::now());
  const std::string track = startup_.track().addLatest();
  if (!track.empty()) dialogs_.laterErrorBox(track);
  if (auto* timing = stillOpen<TTimingWindow>(timing_open_)) timing->showTiming(window_->model());
  if (auto* details = stillOpen<TDetailsWindow>(details_open_)) showDetails(*details);
  if (auto* sky = stillOpen<TSkyWindow>(sky_open_)) sky->showSky(window_->model().lastSky(), window_->model().selection());
}

void TMonitorApp::second() {
  clock_->update();
  loggingSecond();
  const SecondSteps steps = pacer_.second(window_ == nullptr || window_->satelliteCycleIdle());
  if (window_ == nullptr) return;
  if (steps.startSatelliteCycle) window_->startSatelliteCycle();
  if (steps.satelliteTimeout != 0) window_->satelliteTimeout(steps.satelliteTimeout);
  if (steps.abortAlmanacLoad) window_->abortAlmanacLoad();
  if (steps.startAlmanacLoad) window_->startAlmanacLoad();
}

void TMonitorApp::loggingSecond() {
  logging_.loggingSecond(LoggingCommands::Clock::now());
  const std::string recording = startup_.flushRecording();
  if (!recording.empty()) dialogs_.laterErrorBox(recording);
}

// Setting the clock asks the sensor for the time: not while only listening.
void TMonitorApp::setClock() {
  if (options_.listenOnly) return errorBox(kListenOnlyRefusal);
  settings_commands_.setClock();
}
