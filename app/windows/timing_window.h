// The timing view on the widget toolkit: a window over the whole desktop
// with the timing receiver's figures and plots (monitor::timingLines) over
// its interior. It grows and shrinks with the terminal.
#pragma once

#include "app/ui/tv_window.h"

#include <string>
#include <vector>

#include "app/monitor/monitor_model.h"

class TTimingWindow;

// The lines over the window's interior.
class TTimingText final : public finalcut::FWidget {
 public:
  explicit TTimingText(TTimingWindow& window);
  // Takes new lines and paints those that changed.
  void setLines(std::vector<std::string> lines);
  const std::vector<std::string>& lines() const { return lines_; }
  finalcut::FString getClassName() const override { return "TTimingText"; }

 protected:
  void draw() override;

 private:
  std::vector<std::string> lines_;
};

class TTimingWindow final : public tv::TvWindow {
 public:
  static constexpr const char* kTitle = "Timing";

  explicit TTimingWindow(finalcut::FWidget* desktop);

  // The newest timing packets of the monitor: the lines are made again only
  // when more arrived or the size changed. Called on every idle call.
  void showTiming(const monitor::MonitorModel& model);
  const TTimingText& text() const { return *text_; }

  finalcut::FString getClassName() const override { return "TTimingWindow"; }

 protected:
  void adjustSize() override;

 private:
  void layout();

  finalcut::FWidget* desktop_;
  TTimingText* text_;
  const monitor::MonitorModel* model_ = nullptr;
  uint32_t shown_count_ = UINT32_MAX;
};
