#include "app/monitor_app.h"

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/clock_view.h"
#include "app/commands.h"
#include "app/dos_shell.h"
#include "app/file_dialogs.h"
#include "app/file_viewer.h"
#include "app/message_box.h"
#include "app/monitor_link.h"
#include "app/mouse_filter.h"
#include "app/static_text.h"
#include "app/status_line.h"
#include "app/tv_theme.h"
#include "app/wake.h"
#include "app/windowed.h"
#include "platform/console.h"
#include "platform/files.h"
#include "sensor/library.h"

using finalcut::FKey;
using finalcut::FPoint;
using finalcut::FSize;
using finalcut::FString;

namespace {

TMonitorApp* the_app = nullptr;

constexpr int kExitStartFailed = 1;
constexpr tv::TRect kNoticeBounds{25, 9, 55, 16};
constexpr const char* kInitNotice = "\n  Initializing...\n\n  Please Wait...";
constexpr int kInputWaitMicroseconds = 1'000'000;
constexpr std::chrono::milliseconds kEscapeWake{120};
constexpr long kMinIdleGapNs = 1'000'000;  // after input the loop spins: pace it
constexpr int kIdlePassesMax = 4;  // bounded, so news on every tick cannot hold the loop

// The toolkit's key codes of the bound keys (Alt-F3 arrives as kf51 under
// the xterm and tmux descriptions).
struct KeyBinding {
  FKey key;
  HotKey hot;
};
constexpr KeyBinding kKeyBindings[] = {
    {FKey::F3, HotKey::kF3},         {FKey::F10, HotKey::kF10},
    {FKey::Meta_x, HotKey::kAltX},   {FKey::Meta_m, HotKey::kAltM},
    {FKey::Meta_f3, HotKey::kAltF3}, {FKey::F51, HotKey::kAltF3},
};

long monotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1'000'000'000L + ts.tv_nsec;
}

bool localeIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0')
      return std::strstr(v, "UTF-8") != nullptr || std::strstr(v, "utf8") != nullptr ||
             std::strstr(v, "UTF8") != nullptr || std::strstr(v, "utf-8") != nullptr;
  }
  return false;
}

// The menu's texts: the hot letter between tildes becomes the toolkit's
// '&' mark (not for the ≡ menu, whose character is no key).
FString menuText(const char* pc) {
  if (pc[0] == '~' && static_cast<unsigned char>(pc[1]) >= 0x80) return FString{pc_to_wide(std::string_view(pc + 1, 1))};
  return tv::hotKeyText(pc);
}

// Waits until the calendar clock has advanced by `seconds` whole seconds
// or a stop is requested.
void waitWholeSeconds(int seconds, const std::atomic<bool>& stop) {
  const time_t start = time(nullptr);
  while (time(nullptr) - start < seconds && !stop.load()) {
    const timespec tick{0, 50'000'000};
    nanosleep(&tick, nullptr);
  }
}

}  // namespace

// The desktop: the background pattern, the parent of windows and dialogs,
// and the place where keys bubble to from every focused widget.
class TDesktop : public finalcut::FWidget {
 public:
  TDesktop(finalcut::FWidget* parent, TMonitorApp& app) : FWidget{parent}, app_{app} {
    ignorePadding();
    setGeometry(FPoint{1, 1}, FSize{parent->getWidth(), parent->getHeight()}, false);
    setFocusable();  // keys come here when no window takes them
  }
  finalcut::FString getClassName() const override { return "TDesktop"; }

 protected:
  // Keys bubble here from the focused widget, also out of open menus.
  void onKeyDown(finalcut::FKeyEvent* ev) override {
    // Inside a modal dialog the application's keys do nothing.
    if (getModalDialogCounter() == 0 && app_.handleHotKey(ev->key())) ev->accept();
  }

 private:
  TMonitorApp& app_;
};

// The start-up notice, on top of everything at its screen rectangle.
class TNotice : public finalcut::FWindow {
 public:
  TNotice(finalcut::FWidget* parent, const tv::TRect& bounds, std::string text)
      : FWindow{parent}, text_{std::move(text)} {
    ignorePadding();
    setGeometry(tv::fcPos(tv::Space::kScreen, bounds), tv::fcSize(bounds), false);
    setAlwaysOnTop();
    raiseWindow();
    unsetFocusable();
  }

 protected:
  void draw() override {
    const int w = static_cast<int>(getWidth());
    const int h = static_cast<int>(getHeight());
    for (int y = 0; y < h; ++y) tv::writeText(*this, {0, y}, "", tv::ColorRole::kDialogText, w);
    int y = 0;
    for (const TextLine& l : layoutStaticText(text_, w, h))
      tv::writeText(*this, {l.x, y++}, l.text, tv::ColorRole::kDialogText);
  }

 private:
  std::string text_;
};

TMonitorApp::TMonitorApp(const int& argc, char** argv, const StartupOptions& options,
                         GpsInitData& init, SensorStartup& startup)
    : FApplication{argc, argv}, options_{options}, init_{init}, startup_{startup} {
  the_app = this;
  buildScreen();
  startUp();
}

TMonitorApp::~TMonitorApp() {
  runHook(AppHook::kClose);
  // A menu's title item lives inside the menu object but is listed as the
  // menu bar's child: the menus go first, while the bar still stands.
  for (auto* menu : menus_) delete menu;
  appWakeRemove();
  the_app = nullptr;
}

bool TMonitorApp::stopRequested() const { return startup_.stopRequest().load(); }

// Construction steps 1 and 2: framework, status line, menu bar, desktop
// and the clock.
void TMonitorApp::buildScreen() {
  tv::setColorMode(options_.colorMonitor);
  setTvColorTheme();
  finalcut::FKeyboard::setReadBlockingTime(kInputWaitMicroseconds);
  installMouseFilter();
  appWakeInstall();

  desktop_ = new TDesktop{this, *this};
  finalcut::FWidget::setMainWidget(desktop_);
  // The status line first: its keys must not become the menu bar's.
  new TStatusLine{desktop_, [this](int16_t c) { handleCommand(c); }};
  auto* bar = new finalcut::FMenuBar{desktop_};
  const char* current = nullptr;
  finalcut::FMenu* menu = nullptr;
  for (const MenuEntry& e : kMenuTable) {
    if (current == nullptr || std::strcmp(current, e.menu) != 0) {
      current = e.menu;
      menu = new finalcut::FMenu{menuText(e.menu), bar};
      menus_.push_back(menu);
    }
    if (e.text == nullptr) {
      (new finalcut::FMenuItem{menu})->setSeparator();
      continue;
    }
    FString text = menuText(e.text);
    if (e.keyText != nullptr) text += FString{"  "} + FString{e.keyText};
    auto* item = new finalcut::FMenuItem{std::move(text), menu};
    const int16_t command = e.command;
    item->addCallback("clicked", [this, command] { handleCommand(command); });
  }
  clock_ = new TClockView{desktop_, clockBounds(static_cast<int>(getWidth()))};
  desktop_->show();
  desktop_->setFocus();
  redraw();
}

// Construction steps 3 to 12.
void TMonitorApp::startUp() {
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
  if (status != 0) {
    startUpFailed(status);
    return;
  }
  createMonitorWindow();
  monitorSetLocalOffset(window_, 0);
  installAppExtensions(*this);
  runHook(AppHook::kLoadConfiguration);
  settings_.logCountdown = settings_.logInterval;
  pacer_.reset();
  monitorStartSatelliteCycle(window_);
  appWakeStartSecondTimer();
}

void TMonitorApp::startUpFailed(int16_t code) {
  if (stopRequested()) return;  // cut short by a stop: no error, run() ends with 0
  start_failed_ = true;
  const StartNotice shown =
      startErrorNotice(code, startup_.portOpenError(), static_cast<int>(getWidth()));
  TNotice notice{desktop_, shown.bounds, shown.text};
  notice.show();
  forceTerminalUpdate();
  startup_.stopSensor();
  waitWholeSeconds(3, startup_.stopRequest());
}

void TMonitorApp::createMonitorWindow() {
  try {
    window_ = monitorCreateWindow(desktop_, *this);
  } catch (const std::bad_alloc&) {
    window_ = nullptr;
    outOfMemory();
  }
  if (window_ == nullptr) errorBox("Could not create a view !!");
}

int TMonitorApp::run() {
  if (start_failed_) return kExitStartFailed;
  // A stop during the start-up (also inside a box it showed) ends the run
  // before the loop, as Alt-X would have.
  if (stopRequested()) return kExitOk;
  return exec();
}

finalcut::FWidget* TMonitorApp::desktop() { return desktop_; }

void TMonitorApp::setHook(AppHook hook, std::function<void()> step) {
  hooks_[static_cast<int>(hook)] = std::move(step);
}

void TMonitorApp::runHook(AppHook hook) {
  if (const auto& step = hooks_[static_cast<int>(hook)]) step();
}

void TMonitorApp::setCommand(int16_t command, std::function<void()> action) {
  if (command >= cmAbout && command <= cmSetClock) commands_[command - cmAbout] = std::move(action);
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
    default: break;
  }
  if (command >= cmAbout && command <= cmSetClock)
    if (const auto& action = commands_[command - cmAbout]) action();
}

void TMonitorApp::openMenuBar() {
  auto* bar = getMenuBar();
  if (bar == nullptr) return;
  finalcut::FAccelEvent accel{finalcut::Event::Accelerator, getFocusWidget()};
  sendEvent(bar, &accel);
}

void TMonitorApp::closeActiveWindow() {
  auto* window = dynamic_cast<tv::TvWindow*>(getActiveWindow());
  if (window != nullptr && window->windowFlags().close) window->close();
}

void TMonitorApp::selectWindow(int number) {
  for (auto* child : desktop_->getChildren()) {
    auto* window = dynamic_cast<tv::TvWindow*>(child);
    if (window != nullptr && window->number() == number && window->isShown()) {
      window->activateDialog();
      window->redraw();
      return;
    }
  }
}

void TMonitorApp::openFile() {
  runHook(AppHook::kFlushLog);
  std::string path;
  if (!runOpenFileDialog(desktop_, &path)) return;
  try {
    auto* viewer = new TFileViewWindow{desktop_, path, *this};
    if (!viewer->valid()) {
      viewer->close();
      return;
    }
    viewer->show();
  } catch (const std::bad_alloc&) {
    outOfMemory();
  }
}

void TMonitorApp::changeDir() { runChangeDirDialog(desktop_); }

void TMonitorApp::dosShell() {
  runDosShell(startup_.stopRequest());
  getRootWidget()->redraw();
  putVTerm();
}

// The root's own drawing is what a full redraw paints under the windows.
void TMonitorApp::draw() {
  setColor(tv::fcColors(tv::ColorRole::kDesktop).getForegroundColor(),
           tv::fcColors(tv::ColorRole::kDesktop).getBackgroundColor());
  for (int y = 1; y <= static_cast<int>(getHeight()); ++y) {
    print() << FPoint{1, y};
    for (std::size_t x = 0; x < getWidth(); ++x) print(L'░');
  }
}

// Called on every pass of the event loop (also inside modal loops) when no
// event waits; the loop sleeps in its input wait between passes until a
// key, the second timer or the tick work's hooks wake it.
void TMonitorApp::processExternalUserEvent() {
  if (stopRequested()) {
    FApplication::exit(kExitOk);
    return;
  }
  if (in_idle_) return;
  // Keys need a receiver: after a menu closes the focus may be left on
  // nothing, or on the hidden menu.
  finalcut::FWidget* focus = getFocusWidget();
  if ((focus == nullptr || !focus->isShown()) && getOpenMenu() == nullptr &&
      getModalDialogCounter() == 0) {
    finalcut::FWidget* active = getActiveWindow();
    (active != nullptr && active->isShown() ? active : desktop_)->setFocus();
  }
  const long now = monotonicNs();
  if (now - last_idle_ns_ < kMinIdleGapNs) {
    const timespec pause{0, kMinIdleGapNs - (now - last_idle_ns_)};
    nanosleep(&pause, nullptr);
  }
  last_idle_ns_ = monotonicNs();
  appWakeTake();
  // A lone Esc waits for the key time-out, which is only looked at when the
  // loop wakes.
  if (finalcut::FKeyboard::getInstance().hasPendingInput()) appWakeSoon(kEscapeWake);
  in_idle_ = true;
  // A wake-up that came during the pass found the loop outside its wait and
  // was lost: what it announced is taken now, not after a whole wait.
  for (int pass = 0; pass < kIdlePassesMax; ++pass) {
    pacer_.idle(clockTextNow().c_str(), *this);
    if (!appWakeTake()) break;
  }
  in_idle_ = false;
  // The loop may sleep for a second next: what changed goes out first.
  forceTerminalUpdate();
}

void TMonitorApp::everyCall() { monitorEveryCall(window_); }
void TMonitorApp::clockUpdate() { clock_->update(); }
void TMonitorApp::loggingSecond() { runHook(AppHook::kLoggingSecond); }
bool TMonitorApp::satelliteCycleIdle() { return monitorSatelliteCycleIdle(window_); }
void TMonitorApp::startSatelliteCycle() { monitorStartSatelliteCycle(window_); }
void TMonitorApp::satelliteTimeout(int16_t periods) { monitorSatelliteTimeout(window_, periods); }
void TMonitorApp::startAlmanacLoad() { monitorStartAlmanacLoad(window_); }
void TMonitorApp::abortAlmanacLoad() { monitorAbortAlmanacLoad(window_); }

AppServices* appServices() { return the_app; }

StartNotice startErrorNotice(int16_t code, std::string_view portError, int screenWidth) {
  const bool known = (code <= -1 && code >= -4) || (code <= -101 && code >= -110);
  StartNotice notice{kNoticeBounds, "\n Error during start up...\n\n  "};
  notice.text += known ? gps_error_text(code) : "Internal system error";
  if (portError.empty()) return notice;
  // The device line in one line when the screen is wide enough, else
  // wrapped (without the indent, which would wrap off alone); the notice
  // keeps its centre and its top.
  const int needed = static_cast<int>(portError.size()) + 3;
  notice.text += needed <= screenWidth ? "\n\n  " : "\n\n";
  notice.text += portError;
  const int width = std::clamp(needed, kNoticeBounds.width(), std::max(screenWidth, kNoticeBounds.width()));
  const int centre = (kNoticeBounds.a.x + kNoticeBounds.b.x) / 2;
  const int left = std::clamp(centre - width / 2, 0, std::max(screenWidth - width, 0));
  const int lines = static_cast<int>(layoutStaticText(notice.text, width, 25).size());
  const int height = std::max(kNoticeBounds.height(), lines + 1);
  notice.bounds = {left, kNoticeBounds.a.y, left + width, kNoticeBounds.a.y + height};
  return notice;
}

int runWindowed(int argc, char** argv, const StartupOptions& options, GpsInitData& init,
                SensorStartup& startup) {
  if (!localeIsUtf8()) setenv("LC_ALL", "C.UTF-8", 1);
  // The toolkit reads its own options from the command line: it sees only
  // the program name (ours were read already).
  const int fcArgc = argc > 0 ? 1 : 0;
  char* fcArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
  int code;
  {
    TMonitorApp app{fcArgc, fcArgv, options, init, startup};
    code = app.run();
  }
  // The screen is restored now: the reason stays readable after the exit.
  if (!startup.portOpenError().empty())
    std::fprintf(stderr, "%s\n", startup.portOpenError().c_str());
  return code;
}
