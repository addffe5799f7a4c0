// The windowed application: menu bar, desktop, status line, the clock on
// the top line and the monitor window; the command handler and the idle
// pacing that drive everything else.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_services.h"
#include "app/idle_pacer.h"
#include "app/tv_window.h"

class TClockView;
class TDesktop;
class TNotice;

// The notice the start-up shows when it failed with the library's `code`
// (the error's text, or "Internal system error" for codes it has none for);
// `portError` ("path: reason" when the sensor's device could not be opened,
// else "") adds a line, for which the notice widens about its centre, up to
// `screenWidth`, and grows downward when the line must wrap.
struct StartNotice {
  tv::TRect bounds;  // screen coordinates
  std::string text;  // static text, PC character set
};
StartNotice startErrorNotice(int16_t code, std::string_view portError, int screenWidth);

class TMonitorApp : public finalcut::FApplication, public AppServices, private IdleTargets {
 public:
  // Builds the screen and runs the start-up behind the "Initializing"
  // notice; startFailed() tells whether the program must end (with 1).
  TMonitorApp(const int& argc, char** argv, const StartupOptions& options, GpsInitData& init,
              SensorStartup& startup);
  ~TMonitorApp() override;

  bool startFailed() const { return start_failed_; }
  // The event loop; returns the exit code.
  int run();

  // Runs a command of the menus or the status line.
  void handleCommand(int16_t command);
  // A key from anywhere (menus open or not; not inside modal dialogs).
  // Returns true when it was a bound key and ran its command.
  bool handleHotKey(finalcut::FKey key);

  virtual void outOfMemory();

  // AppServices
  void errorBox(std::string_view pcText) override;
  int16_t messageBox(std::string_view pcText, MessageKind kind) override;
  const StartupOptions& options() const override { return options_; }
  GpsInitData& initData() override { return init_; }
  MonitorSettings& settings() override { return settings_; }
  finalcut::FWidget* desktop() override;
  TMonitorWindow* monitorWindow() override { return window_; }
  void setHook(AppHook hook, std::function<void()> step) override;
  void setCommand(int16_t command, std::function<void()> action) override;

  finalcut::FString getClassName() const override { return "TMonitorApp"; }

 protected:
  void processExternalUserEvent() override;
  void draw() override;

 private:
  // A stop signal came (main sets the start-up's stop request): the run
  // ends as Alt-X ends it.
  bool stopRequested() const;
  void buildScreen();
  void startUp();
  void startUpFailed(int16_t code);
  void createMonitorWindow();
  void runHook(AppHook hook);
  void openFile();
  void changeDir();
  void dosShell();
  void closeActiveWindow();
  void selectWindow(int number);
  void openMenuBar();

  // IdleTargets
  void everyCall() override;
  void clockUpdate() override;
  void loggingSecond() override;
  bool satelliteCycleIdle() override;
  void startSatelliteCycle() override;
  void satelliteTimeout(int16_t periods) override;
  void startAlmanacLoad() override;
  void abortAlmanacLoad() override;

  const StartupOptions& options_;
  GpsInitData& init_;
  SensorStartup& startup_;
  MonitorSettings settings_;
  IdlePacer pacer_;
  TDesktop* desktop_ = nullptr;
  TClockView* clock_ = nullptr;
  TMonitorWindow* window_ = nullptr;
  std::vector<finalcut::FMenu*> menus_;
  std::function<void()> hooks_[static_cast<int>(AppHook::kCount)];
  std::function<void()> commands_[12];  // cmAbout .. cmSetClock
  bool start_failed_ = false;
  bool in_idle_ = false;
  long last_idle_ns_ = 0;
};

// Runs the windowed application (see app/windowed.h).
