// The sky view on the widget toolkit: a window over the whole desktop with
// the polar chart of the last satellite cycle (monitor::skyChartCells) over
// its interior. It grows and shrinks with the terminal.
#pragma once

#include "app/ui/tv_window.h"

#include <span>
#include <string_view>
#include <vector>

#include "app/monitor/sky_chart.h"
#include "sensor/records.h"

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

// A window over the whole desktop with a chart of cells over its interior,
// following the desktop's size (the sky view, the details window).
class TCellsWindow : public tv::TvWindow {
 public:
  const TSkyChart& cells() const { return *cells_; }

 protected:
  TCellsWindow(finalcut::FWidget* desktop, std::string_view pcTitle);
  // Over the desktop, the cells over the interior, then rebuild(); the
  // derived window's constructor calls it first.
  void layout();
  // Works the cells out again for the interior's size.
  virtual void rebuild() = 0;
  void adjustSize() override;
  tv::TRect interior() const { return extent().grow(-1, -1); }
  TSkyChart& chart() { return *cells_; }

 private:
  finalcut::FWidget* desktop_;
  TSkyChart* cells_;
};

class TSkyWindow final : public TCellsWindow {
 public:
  static constexpr const char* kTitle = "Sky View";

  explicit TSkyWindow(finalcut::FWidget* desktop);

  // The satellites of the last complete cycle and the current selection:
  // the chart is worked out again only when they or the size changed, and
  // only changed rows are painted. Called on every idle call.
  void showSky(std::span<const TrackingStatusRecord> sky, const SatelliteSelectionRecord& selection);

  finalcut::FString getClassName() const override { return "TSkyWindow"; }

 private:
  void rebuild() override;

  std::vector<TrackingStatusRecord> sky_;
  SatelliteSelectionRecord selection_{};
  bool shown_ = false;  // showSky has been called: sky_ and selection_ hold something
};
