// The sky view on the widget toolkit: a window over the whole desktop with
// the polar chart of the last satellite cycle (monitor::skyChartCells) over
// its interior. It grows and shrinks with the terminal.
#pragma once

#include "app/ui/tv_window.h"

#include <span>
#include <vector>

#include "app/monitor/sky_chart.h"
#include "sensor/records.h"

class TSkyWindow;

// The chart over the window's interior: it paints the cells it holds (the
// details window's too).
class TSkyChart final : public finalcut::FWidget {
 public:
  explicit TSkyChart(tv::TvWindow& window);
  // Takes new cells and paints the rows that changed; returns whether any did.
  bool setCells(monitor::SkyCells cells);
  const monitor::SkyCells& cells() const { return cells_; }
  finalcut::FString getClassName() const override { return "TSkyChart"; }

 protected:
  void draw() override;

 private:
  void paintRow(int y);

  monitor::SkyCells cells_{0, 0};
};

class TSkyWindow final : public tv::TvWindow {
 public:
  static constexpr const char* kTitle = "Sky View";

  explicit TSkyWindow(finalcut::FWidget* desktop);

  // The satellites of the last complete cycle and the current selection:
  // the chart is worked out again only when they or the size changed, and
  // only changed rows are painted. Called on every idle call.
  void showSky(std::span<const TrackingStatusRecord> sky, const SatelliteSelectionRecord& selection);
  const TSkyChart& chart() const { return *chart_; }

  finalcut::FString getClassName() const override { return "TSkyWindow"; }

 protected:
  void adjustSize() override;

 private:
  // Over the desktop, the chart over the interior; the chart is drawn again
  // for the new size.
  void layout();
  void rebuild();

  finalcut::FWidget* desktop_;
  TSkyChart* chart_;
  std::vector<TrackingStatusRecord> sky_;
  SatelliteSelectionRecord selection_{};
  bool shown_ = false;  // showSky has been called: sky_ and selection_ hold something
};
