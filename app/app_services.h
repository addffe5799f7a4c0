// What the windows and dialogs of the windowed application may ask of the
// application: message boxes, its settings, the start-up options and the
// places where their own steps plug into start-up, idle pacing, commands and
// closing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/colors.h"
#include "app/startup.h"
#include "sensor/init_data.h"

namespace finalcut {
class FWidget;
}
class TMonitorWindow;

enum class MessageKind : uint8_t { kError, kWarning, kInformation };

// The application's settings (kept in the configuration file). The texts
// are the application's own: a dialog gets a copy and hands its text back,
// so nothing keeps pointing into a dialog's storage.
struct MonitorSettings {
  std::string localOffsetText = "00:00";
  int16_t localOffsetMinutes = 0;
  int16_t logInterval = 5;
  std::string logFileName = "FIXDESK.LOG";
  int16_t logCountdown = 5;  // seconds until the next log line
  std::string configPath;    // program directory + "FIXDESK.CFG"
};

// Where another part of the application adds a step.
enum class AppHook : uint8_t {
  kLoadConfiguration,  // construction, after the monitor window exists
  kLoggingSecond,      // the once-per-second logging step
  kFlushLog,           // before the open-file dialog
  kClose,              // the application closes (close an open log file)
  kCount
};

class AppServices {
 public:
  virtual ~AppServices() = default;

  // The modal "Error" box (39 by 10, centred, one " OK" button). `pcText` is
  // in the PC character set; a text beginning with the byte 3 is centred.
  virtual void errorBox(std::string_view pcText) = 0;
  // A modal message box of `kind` ("Error", "Warning", "Information") with
  // one OK button; returns cmOK, or cmCancel when it was left with Esc.
  virtual int16_t messageBox(std::string_view pcText, MessageKind kind) = 0;

  virtual const StartupOptions& options() const = 0;
  bool colorMode() const { return options().colorMonitor; }
  // The window palette entry of live values: 2 with -C, else 1.
  int highlightColor() const { return tv::highlightEntry(colorMode()); }
  tv::ColorRole highlightRole() const { return tv::windowEntry(highlightColor()); }

  virtual GpsInitData& initData() = 0;
  virtual MonitorSettings& settings() = 0;
  // The desktop: the parent of windows and modal dialogs.
  virtual finalcut::FWidget* desktop() = 0;
  // Null until made (and when it could not be made).
  virtual TMonitorWindow* monitorWindow() = 0;

  // Sets the step run at `hook` (one per hook; a later call replaces it).
  virtual void setHook(AppHook hook, std::function<void()> step) = 0;
  // Sets what a command of the menus does (cmLogInterval, cmToggleLogging,
  // cmLocalOffset, cmMark, cmSetClock).
  virtual void setCommand(int16_t command, std::function<void()> action) = 0;
};

// The running application, or null outside the windowed mode.
AppServices* appServices();

// Called once by the application's construction, before the configuration
// is loaded: lets the other parts set their hooks and commands
// (app/app_extensions.cpp).
void installAppExtensions(AppServices& app);
