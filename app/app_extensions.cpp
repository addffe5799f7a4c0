// The parts of the windowed application that plug into it: each sets its
// hooks and commands here (see AppServices).
#include <memory>

#include "app/app_services.h"
#include "app/commands.h"
#include "app/input_dialog.h"
#include "app/logging_commands.h"
#include "app/monitor_window.h"
#include "app/position_log.h"
#include "app/settings_commands.h"
#include "platform/pc_clock.h"
#include "sensor/services.h"

namespace {

// The dialogs and boxes of the running application.
class AppUi final : public CommandUi {
 public:
  explicit AppUi(AppServices& app) : app_(app) {}
  int16_t runInputDialog(InputDialog which, std::string& inputBuffer) override {
    // Inside this class the member hides the free function of the same name, so the leading :: is
    // what reaches it.
    return ::runInputDialog(app_.desktop(), which, inputBuffer);
  }
  void errorBox(std::string_view text) override { app_.errorBox(text); }
  int16_t warningBox(std::string_view text) override {
    return app_.messageBox(text, MessageKind::kWarning);
  }
  // The monitor window shows its boxes from the event loop, after the step.
  void laterErrorBox(std::string_view text) override {
    // Without a monitor window there is no later step to wait for, so the box opens at once
    // through the application.
    if (TMonitorWindow* w = app_.monitorWindow()) {
      w->errorBox(text);
    } else {
      app_.errorBox(text);
    }
  }

 private:
  AppServices& app_;
};

// The monitor window, when there is one.
class WindowLink final : public CommandWindow {
 public:
  explicit WindowLink(AppServices& app) : app_(app) {}
  bool logging() override {
    // Looked up on each call and not kept, because the application returns null until the window
    // is made. Without a window the answer is false.
    TMonitorWindow* w = app_.monitorWindow();
    return w != nullptr && w->model().logging();
  }
  bool toggleLogging() override {
    TMonitorWindow* w = app_.monitorWindow();
    return w != nullptr && w->toggleLogging();
  }
  void clearLoggedNotice() override {
    if (TMonitorWindow* w = app_.monitorWindow()) w->clearLoggedNotice();
  }
  void showLoggedNotice() override {
    if (TMonitorWindow* w = app_.monitorWindow()) w->showLoggedNotice();
  }
  bool formatLogLine(std::string* line) override {
    TMonitorWindow* w = app_.monitorWindow();
    // The result is false, with `line` untouched, when there is no window or its model has no
    // position, so a caller must look at the result before using the text.
    const PositionDisplayRecord* position = w != nullptr ? w->model().position() : nullptr;
    if (position == nullptr) return false;
    *line = formatLogFields(logFixOf(*position, w->model().lastCourseSpeed()));
    return true;
  }
  void setLocalOffset(int16_t minutes) override {
    if (TMonitorWindow* w = app_.monitorWindow()) w->setLocalOffset(minutes);
  }

 private:
  AppServices& app_;
};

// Members are built in the order they are declared here, whatever the initializer list says. `ui`
// and `window` must stay ahead of the two command objects, whose constructors are given them.
struct Extensions {
  explicit Extensions(AppServices& app)
      : ui(app),
        window(app),
        settings(app.settings(), app.initData(), ui, window, pc_clock(), gps_query_time_status),
        logging(app.settings(), ui, window) {}
  AppUi ui;
  WindowLink window;
  SettingsCommands settings;
  LoggingCommands logging;
};

// Keeps the command objects alive after installAppExtensions returns, since the steps set there
// hold only a plain pointer to them.
std::unique_ptr<Extensions> extensions;

}  // namespace

// `app` must outlive the extensions, because both adapters keep a reference to it and ask it again
// on each use.
void installAppExtensions(AppServices& app) {
  extensions = std::make_unique<Extensions>(app);
  Extensions* e = extensions.get();
  app.setHook(AppHook::kLoadConfiguration, [e] { e->settings.loadConfiguration(); });
  app.setHook(AppHook::kLoggingSecond, [e] { e->logging.loggingSecond(); });
  app.setHook(AppHook::kFlushLog, [e] { e->logging.flush(); });
  app.setHook(AppHook::kClose, [e] { e->logging.close(); });
  app.setCommand(cmLogInterval, [e] { e->settings.logIntervalDialog(); });
  app.setCommand(cmLocalOffset, [e] { e->settings.localOffsetDialog(); });
  app.setCommand(cmSetClock, [e] { e->settings.setClock(); });
  app.setCommand(cmToggleLogging, [e] { e->logging.toggleLogging(); });
  app.setCommand(cmMark, [e] { e->logging.mark(); });
}
