// The windowed application: menu bar, desktop, status line, the clock on
// the top line and the monitor window, with its parts as members: the
// settings and logging commands, run from the command handler, and the idle
// pacer, which tells the idle step what each second asks of the clock, the
// log and the monitor window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/command_context.h"
#include "app/log/logging_commands.h"
#include "app/settings/settings_commands.h"
#include "app/shell/idle_pacer.h"
#include "app/share/share.h"
#include "app/startup/startup.h"
#include "app/ui/message_box.h"
#include "app/ui/tv_window.h"
#include "app/base/loop_wait.h"
#include "sensor/init_data.h"

namespace tv {
class TClockView;
}
class TDesktop;
class TMonitorWindow;
class TSkyWindow;
class TTimingWindow;
class TDetailsWindow;

// What the start-up came to.
enum class StartOutcome : uint8_t {
  kRunning,  // the monitor runs: run() next
  kFailed,   // the sensor did not start; the notice was shown: the program ends with 1
  kStopped,  // a stop signal cut it short: the program ends with 0
};

class TMonitorApp : public finalcut::FApplication {
 public:
  // Builds the screen (menu bar, status line, desktop, clock); nothing is
  // started yet. `options`, `init` and `startup` outlive the application.
  // `share` (when given) is fed after each notification pass and its
  // sockets served by the loop's wait.
  TMonitorApp(const int& argc, char** argv, const StartupOptions& options, GpsInitData& init,
              SensorStartup& startup, SensorShare* share = nullptr);
  ~TMonitorApp() override;
  TMonitorApp(const TMonitorApp&) = delete;
  TMonitorApp& operator=(const TMonitorApp&) = delete;

  // Runs the start-up behind the "Initializing" notice (seconds long): the
  // sensor, then the monitor window, the configuration file and the first
  // satellite cycle. After kFailed the error notice was shown for 3 seconds
  // and the sensor is stopped again.
  StartOutcome start();
  // The event loop, after start() gave kRunning; returns the exit code.
  int run();

  // Runs a command of the menus or the status line.
  void handleCommand(int16_t command);
  // A key from anywhere (menus open or not; not inside modal dialogs).
  // Returns true when it was a bound key and ran its command (an open menu
  // is left first).
  bool handleHotKey(finalcut::FKey key);

  // The modal "Error" box on the desktop (39 by 10, centred, " OK"); a text
  // beginning with the byte 3 is centred.
  void errorBox(std::string_view pcText);
  // A modal message box of `kind`; cmOK, or cmCancel when left with Esc.
  int16_t messageBox(std::string_view pcText, MessageKind kind);
  virtual void outOfMemory();

  finalcut::FString getClassName() const override { return "TMonitorApp"; }

 protected:
  void processExternalUserEvent() override;
  // One pass of the idle steps; returns whether a new second's update went
  // out with it.
  bool idlePass();
  bool runClosing();
  // The pass's one terminal update, when there is something to be seen;
  // returns the same.
  bool flushPass(bool newSecond);
  // Whether anything was painted that the terminal does not show yet (the
  // clock aside while its update waits).
  bool screenChanged(bool clockWaits) const;
  void draw() override;

 private:
  // The dialogs and boxes the settings and logging commands run.
  class Dialogs final : public CommandUi {
   public:
    explicit Dialogs(TMonitorApp& app) : app_(app) {}
    int16_t runInputDialog(InputDialog which, std::string& inputBuffer) override;
    int16_t runLocaleDialog(InputDialog which, std::string& text) override;
    void errorBox(std::string_view pcText) override;
    int16_t warningBox(std::string_view pcText) override;
    void laterErrorBox(std::string_view pcText) override;
    bool stopRequested() override;

   private:
    TMonitorApp& app_;
  };

  // A stop signal came (main sets the start-up's stop request): the run
  // ends as Alt-X ends it.
  bool stopRequested() const;
  void buildScreen();
  void buildMenuBar();
  StartOutcome startFailed(int16_t code);
  void createMonitorWindow();
  void openFile();
  // Opens the sky view, or brings the open one forward.
  void openSkyView();
  // The first window of its kind on the desktop, or null.
  template <typename Window>
  Window* onDesktop() const;
  // The window of that kind while `open` says one may be open (one was made
  // and the last look found it); `open` follows what the look finds. Only
  // then is the desktop searched on a pass.
  template <typename Window>
  Window* stillOpen(bool& open) const;
  // The open sky view, or null.
  TSkyWindow* skyWindow() const;
  // The same for the timing view.
  void openTimingView();
  TTimingWindow* timingWindow() const;
  // The details window likewise; showDetails gives it what is new.
  void openDetails();
  TDetailsWindow* detailsWindow() const;
  void showDetails(TDetailsWindow& details);
  void changeDir();
  void dosShell();
  // Closes an open menu and leaves the menu bar, as Esc does.
  void leaveMenus();
  void closeActiveWindow();
  void selectWindow(int number);
  // Raises and activates `window`.
  void bringForward(tv::TvWindow* window);
  void openMenuBar();
  void setClock();

  // The idle steps: every pass (the window's notifications and values, the
  // share, the log waiting for its fix, the track, the open views), and once
  // per second what the pacer says is due.
  void everyPass();
  void second();
  void loggingSecond();

  const StartupOptions& options_;
  GpsInitData& init_;
  SensorStartup& startup_;
  SensorShare* share_ = nullptr;
  MonitorSettings settings_;
  Dialogs dialogs_{*this};
  SettingsCommands settings_commands_;
  LoggingCommands logging_;
  IdlePacer pacer_;
  SecondFlush second_flush_;
  uint32_t positions_seen_ = 0;  // the monitor window's positions read, at the last pass
  LoopWait loop_wait_;
  TDesktop* desktop_ = nullptr;
  tv::TClockView* clock_ = nullptr;
  TMonitorWindow* window_ = nullptr;  // null until made, and when it could not be
  std::vector<finalcut::FMenu*> menus_;
  bool in_idle_ = false;
  // The views that may be open (see stillOpen).
  bool sky_open_ = false;
  bool timing_open_ = false;
  bool details_open_ = false;
  uint64_t details_bytes_ = 0;  // what the details window was shown with last
  std::chrono::steady_clock::time_point details_at_{};
};
