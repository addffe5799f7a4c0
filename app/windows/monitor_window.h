// The monitor window on the widget toolkit: the one window of the windowed
// mode, with its table of labels and the live values. Its logic is
// monitor::MonitorModel; this class paints what the model decides and shows
// its error boxes.
#pragma once

#include "app/ui/tv_window.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "app/monitor/monitor_model.h"
#include "app/monitor/monitor_screen.h"
#include "app/monitor/monitor_sensor.h"

class TMonitorWindow;

// The table over the window's interior. It paints the window's cells: the
// labels, and every value written since, so a redraw loses nothing.
class TTable final : public finalcut::FWidget {
 public:
  explicit TTable(TMonitorWindow& window);
  // Paints the cells a text written at window coordinates covers.
  void paint(const monitor::ScreenText& text);
  finalcut::FString getClassName() const override { return "TTable"; }

 protected:
  void draw() override;

 private:
  // The cells of window row `y` from column `x`, `count` of them.
  void paintRun(int x, int y, int count);

  TMonitorWindow& window_;
};

class TMonitorWindow : public tv::TvWindow, private monitor::MonitorOutput {
 public:
  // Builds the window at its place on `desktop` and installs its hooks.
  // `init` holds the local time offset and gets the loaded almanac; live values
  // are drawn in `highlight`.
  TMonitorWindow(finalcut::FWidget* desktop, GpsInitData& init, tv::ColorRole highlight,
                 monitor::MonitorSensor& sensor = monitor::librarySensor());
  TMonitorWindow(const TMonitorWindow&) = delete;
  TMonitorWindow& operator=(const TMonitorWindow&) = delete;
  ~TMonitorWindow() override;

  // Every idle call, in this order; the first also watches the sensor's
  // line (silence, stale values, a line that came back).
  virtual void processNotifications();
  // `logging`: whether the position log is on.
  virtual void drawValues(bool logging);
  virtual void startSatelliteCycle();
  virtual void startAlmanacLoad();
  virtual void abortAlmanacLoad();
  // The "Error" box. Shown from the event loop, not from inside the idle
  // step that reports it, and one at a time: a message reported while a box
  // is open waits for it (the same message is not queued twice).
  void errorBox(std::string_view pcText) override;
  virtual void satelliteTimeout(int16_t periods);
  bool satelliteCycleIdle() const { return model_.satelliteCycleIdle(); }
  // At the end of the loop's pass: whether the terminal is to be updated
  // (`newSecond`: the pass began a second). Before a flush, flushing()
  // paints the texts held back until then.
  bool flushWanted(bool newSecond) const { return pacing_.flushWanted(newSecond); }
  void flushing();

  monitor::MonitorModel& model() { return model_; }
  // Where others write into the window (the position log's notice).
  monitor::MonitorOutput& screen() { return *this; }
  const monitor::WindowCells& cells() const { return cells_; }
  tv::ColorRole colorOf(monitor::Role role) const;

  finalcut::FString getClassName() const override { return "TMonitorWindow"; }

 protected:
  void onTimer(finalcut::FTimerEvent* ev) override;

 private:
  void write(const monitor::ScreenText& text) override;
  void showErrors();

  finalcut::FWidget* desktop_;  // where the error boxes open
  tv::ColorRole highlight_;
  monitor::WindowCells cells_;
  monitor::MonitorModel model_;
  TTable* table_;
  monitor::FlushPacing pacing_;
  std::deque<std::string> errors_;
  int error_timer_ = 0;
  bool showing_error_ = false;
};
