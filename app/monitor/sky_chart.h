// The sky view's cells as plain data: a polar chart of the satellites of the
// last satellite cycle, drawn in text cells, and beside it the counts and
// dilutions of the current selection. The window only paints these cells.
//
// The chart: zenith at the centre, the horizon on the outer circle, rings at
// 30 and 60 degrees of elevation, north up and east right. A text cell is
// about twice as tall as it is wide, so columns count double. Each
// satellite's number (two digits) starts at the cell of its direction; a
// number that would cover another (or a compass letter), or touch another
// number, moves to the nearest free place, so that no two numbers read as
// one. Satellites in the fix are highlighted.
//
// Texts are in the PC character set, one byte per cell.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/monitor/monitor_screen.h"
#include "app/base/tv_coords.h"
#include "sensor/records.h"

namespace monitor {

struct SkySatellite {
  uint8_t sv = 0;
  float azimuth = 0;    // radians from north, east = pi / 2
  float elevation = 0;  // radians above the horizon
  bool used = false;    // in the current fix
};

struct SkySummary {
  int seen = 0;  // satellites of the last cycle
  int used = 0;  // satellites of the current fix
  float pdop = 0;
  float hdop = 0;
  float vdop = 0;
  float tdop = 0;
};

struct SkyCell {
  char ch = ' ';  // PC character set
  Role role = Role::kNormal;
  friend bool operator==(const SkyCell&, const SkyCell&) = default;
};

// A width by height grid of cells, row by row, all blank at first.
class SkyCells {
 public:
  SkyCells(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  // Cells outside the grid read as blank and take no writes.
  SkyCell at(int x, int y) const;
  void set(int x, int y, SkyCell cell);
  // Writes `pcText` from (x,y) to the right, cut at the grid's edge.
  void put(int x, int y, const std::string& pcText, Role role);
  // The characters of row `y`.
  std::string row(int y) const;

 private:
  int width_;
  int height_;
  std::vector<SkyCell> cells_;
};

// Where the chart and the panel lie in a grid of width by height.
struct SkyLayout {
  bool chart = false;  // false: too small for a chart (below kSkyMinWidth/Height)
  bool panel = false;  // false: too small for the panel too
  tv::TPoint centre;   // the zenith
  int radius = 0;      // rows from the zenith to the horizon (columns: twice that)
  tv::TPoint panelAt;  // first cell of the panel's first line
};

// The smallest grid that holds the chart and the panel.
inline constexpr int kSkyPanelWidth = 12;
inline constexpr int kSkyPanelLines = 9;  // with a blank line and the legend
inline constexpr int kSkyMinRadius = 3;  // rings apart from one another
inline constexpr int kSkyMinHeight = 2 * kSkyMinRadius + 3;
inline constexpr int kSkyMinWidth = 4 * kSkyMinRadius + 5 + 2 + kSkyPanelWidth;

// The chart's characters.
inline constexpr char kSkyHorizonChar = '\371';  // small bullet
inline constexpr char kSkyRingChar = '\372';     // middle dot
inline constexpr char kSkyZenithChar = '\305';   // cross

SkyLayout skyLayout(int width, int height);

// The cell of a direction (before any move to a free place). Elevations
// below the horizon sit on it, above the zenith at it.
tv::TPoint skyPoint(const SkyLayout& layout, float azimuth, float elevation);

// The whole view for `satellites`, drawn in their order (a satellite whose
// direction is not a number, or whose number has no two digits, is left
// out of the chart but still counted in the summary).
SkyCells skyChartCells(std::span<const SkySatellite> satellites, const SkySummary& summary, int width,
                       int height);

// The panel's counts and dilutions (PC character set), each kSkyPanelWidth
// cells or less; the legend follows them in the view.
std::vector<std::string> skyPanelLines(const SkySummary& summary);

// The chart's satellites from the tracking status answers of a cycle, with
// the fix's satellites of `selection` marked used.
std::vector<SkySatellite> skySatellites(std::span<const TrackingStatusRecord> tracked,
                                        const SatelliteSelectionRecord& selection);
// The counts and dilutions: `seen` satellites in the cycle, those of the fix
// and the dilutions from `selection`.
SkySummary skySummary(int seen, const SatelliteSelectionRecord& selection);

}  // namespace monitor
