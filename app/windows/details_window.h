// The details window on the widget toolkit: a window over the whole
// desktop with everything the monitor knows of the fix, the satellites,
// the receiver and the line (monitor::detailsCells) over its interior. It
// grows and shrinks with the terminal; U switches the units.
#pragma once

#include "app/ui/tv_window.h"

#include "app/monitor/details_view.h"
#include "app/windows/sky_window.h"

class TDetailsWindow final : public TCellsWindow {
 public:
  static constexpr const char* kTitle = "Details";

  explicit TDetailsWindow(finalcut::FWidget* desktop);

  // What to show, without the units (the window's own) and the line's
  // rates (worked out here from its counts): the cells are worked out again
  // and only changed rows painted. Called on every idle call.
  void showDetails(monitor::DetailsInput in, uint64_t bytesReceived, uint32_t packets,
                   monitor::LineRate::Clock::time_point now);

  finalcut::FString getClassName() const override { return "TDetailsWindow"; }

 protected:
  void onKeyPress(finalcut::FKeyEvent* ev) override;

 private:
  void rebuild() override;

  monitor::DetailsInput input_;
  monitor::LineRate rate_;
  monitor::Units units_ = monitor::Units::kMetric;
};
