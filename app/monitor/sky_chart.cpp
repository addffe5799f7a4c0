// The sky view's cells: the polar chart and its panel.
#include "app/monitor/sky_chart.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/edition.h"
#include "sensor/format.h"

namespace monitor {
namespace {

// Turns satellite directions and a fix summary into a grid of character cells, with a polar chart
// beside a text panel. skySatellites and skySummary convert sensor records into the inputs of
// skyChartCells, which asks skyLayout what fits and then writes panel, rings, compass letters and
// satellite numbers in that order. Later writes replace earlier ones, so numbers may cover ring
// cells, while Places keeps them off the letters and each other. Horizontal distances are doubled
// throughout, because a character cell is about twice as tall as it is wide.
constexpr double kHalfPi = 1.57079632679489661923;
constexpr double kTwoPi = 6.28318530717958647692;
constexpr int kPanelGap = 2;
// The compass letters stand one cell outside the horizon circle; a number
// starting on the circle's east edge takes one more column.
constexpr int kChartMargin = 2;

// `value` held to `width` by one of the field formatters (gps_field_whole
// for counts and SV numbers, gps_field_double for dilutions).
using FieldFormatter = void (*)(FieldText*, const char*, double, int);
std::string field(FieldFormatter formatter, const char* fmt, double value, int width) {
  FieldText f;
  formatter(&f, fmt, value, width);
  return f.text;
}
// `label` and `value`, the value right-aligned to the panel's width.
std::string panelLine(const char* label, const std::string& value) {
  // The label is never cut; a value too long for the remaining room loses its right end. "Seen"
  // with a two-character value gets kSkyPanelWidth - 6 blanks between them.
  std::string line = label;
  const std::size_t room = kSkyPanelWidth - std::min<std::size_t>(line.size(), kSkyPanelWidth);
  line.append(room - std::min(room, value.size()), ' ');
  return line + value.substr(0, room);
}

int chartWidth(int radius) { return 4 * radius + 1 + 2 * kChartMargin; }

// A circle of `radius` rows round `c`, dense enough to leave no gap.
void drawRing(SkyCells& cells, tv::TPoint c, double radius, char ch) {
  if (radius <= 0) return;
  // With 16 steps per row of radius, one step moves at most 2 * 2pi / 16, about 0.79 of a column,
  // and 0.39 of a row, so neighbouring points never skip a cell.
  const int steps = static_cast<int>(std::ceil(radius * 16));
  for (int i = 0; i < steps; ++i) {
    const double a = kTwoPi * i / steps;
    cells.set(c.x + static_cast<int>(std::lround(2 * radius * std::sin(a))),
              c.y - static_cast<int>(std::lround(radius * std::cos(a))), {ch, Role::kNormal});
  }
}

// Moves from a satellite's own cell to a free place, nearest first (a column
// counts half a row), ties in a fixed order: up before down, left before
// right.
struct Offset {
  int dx;
  int dy;
};
std::vector<Offset> offsetsByDistance(int width, int height) {
  std::vector<Offset> offsets;
  for (int dy = -height; dy <= height; ++dy)
    for (int dx = -width; dx <= width; ++dx) offsets.push_back({dx, dy});
  // The sort must be stable, since the loops above supply the tie order. At squared distance 4 the
  // result is (0,-1), (-2,0), (2,0), (0,1); the first entry of all is (0,0), the satellite's own
  // cell.
  std::stable_sort(offsets.begin(), offsets.end(), [](Offset a, Offset b) {
    return a.dx * a.dx + 4 * a.dy * a.dy < b.dx * b.dx + 4 * b.dy * b.dy;
  });
  return offsets;
}

// Which cells of the chart a number may take: two free cells, with no
// other number's digit right beside them, so that two numbers never read
// as one ("1303").
class Places {
 public:
  Places(const SkyCells& cells, int left, int right)
      : width_{cells.width()}, height_{cells.height()}, left_{left}, right_{right},
        taken_(static_cast<std::size_t>(cells.width() * cells.height()), false),
        digits_(taken_.size(), false) {}
  // A compass letter's cell: a number may stand beside it ("12E").
  void take(int x, int y) {
    if (inside(x, y)) taken_[index(x, y)] = true;
  }
  // A number's two cells from (x,y).
  void takeNumber(int x, int y) {
    for (int i = 0; i < 2; ++i)
      if (inside(x + i, y)) taken_[index(x + i, y)] = digits_[index(x + i, y)] = true;
  }
  bool free(int x, int y) const {
    if (y < 0 || y >= height_ || x < left_ || x + 1 >= right_) return false;
    return !taken_[index(x, y)] && !taken_[index(x + 1, y)] && !digit(x - 1, y) && !digit(x + 2, y);
  }

 private:
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  std::size_t index(int x, int y) const { return static_cast<std::size_t>(y * width_ + x); }
  bool digit(int x, int y) const { return inside(x, y) && digits_[index(x, y)]; }

  int width_;
  int height_;
  int left_;
  int right_;
  std::vector<bool> taken_;
  std::vector<bool> digits_;
};

int fixCount(const SatelliteSelectionRecord& selection) {
  if constexpr (fd::kEdition106) {
    return static_cast<int>(std::count_if(std::begin(selection.sv), std::end(selection.sv),
                                          [](uint8_t sv) { return sv != 0; }));
  } else {
    // The count is the upper four bits of the mode, held to the size of the sv array: a mode of
    // 0x43 gives 4.
    return std::min<int>(selection.mode >> 4, static_cast<int>(std::size(selection.sv)));
  }
}

}  // namespace

// ---- SkyCells -----------------------------------------------------------------------

SkyCells::SkyCells(int width, int height)
    : width_{std::max(width, 0)},
      height_{std::max(height, 0)},
      cells_(static_cast<std::size_t>(width_ * height_)) {}

SkyCell SkyCells::at(int x, int y) const {
  return inside(x, y) ? cells_[static_cast<std::size_t>(y * width_ + x)] : SkyCell{};
}

// Writes outside the grid are dropped, which lets drawing code pass coordinates without checking
// them first.
void SkyCells::set(int x, int y, SkyCell cell) {
  if (inside(x, y)) cells_[static_cast<std::size_t>(y * width_ + x)] = cell;
}

// x advances for clipped characters too, so a text starting left of the grid still shows its
// remaining part in the right columns.
void SkyCells::put(int x, int y, const std::string& pcText, Role role) {
  for (char c : pcText) set(x++, y, {c, role});
}

std::string SkyCells::row(int y) const {
  std::string out;
  for (int x = 0; x < width_; ++x) out += at(x, y).ch;
  return out;
}

// ---- layout -------------------------------------------------------------------------

SkyLayout skyLayout(int width, int height) {
  SkyLayout l;
  const int room = width - kPanelGap - kSkyPanelWidth;
  // The height must hold 2 * radius + 1 rows of circle plus a row each for N and S; the width must
  // hold chartWidth(radius), which is 4 * radius + 5. A height of 21 allows radius 9, and a room
  // of 45 columns allows 10.
  l.radius = std::min((height - 3) / 2, (room - 1 - 2 * kChartMargin) / 4);
  l.chart = l.radius >= kSkyMinRadius && width >= kSkyMinWidth && height >= kSkyMinHeight;
  if (!l.chart) {
    // Without a chart, centre and panelAt stay unset; skyChartCells then puts the panel at (0,0).
    l.radius = 0;
    l.panel = width >= kSkyPanelWidth && height >= kSkyPanelLines;
    return l;
  }
  l.panel = true;
  // The chart and the panel side by side, centred across the width.
  const int block = chartWidth(l.radius) + kPanelGap + kSkyPanelWidth;
  // Not negative, because the radius was chosen so that chart, gap and panel together fit the
  // width.
  const int left = (width - block) / 2;
  l.centre = {left + kChartMargin + 2 * l.radius, (height - 1) / 2};
  l.panelAt = {left + chartWidth(l.radius) + kPanelGap,
               std::max(0, std::min(l.centre.y - l.radius, height - kSkyPanelLines))};
  return l;
}

tv::TPoint skyPoint(const SkyLayout& l, float azimuth, float elevation) {
  // A satellite below the horizon is held to the horizon circle instead of falling outside it.
  const double el = std::clamp(static_cast<double>(elevation), 0.0, kHalfPi);
  // Linear in elevation: the zenith gives 0 and the horizon the full radius. With radius 9,
  // elevation 30 degrees and azimuth 90 degrees, r is 6 and the point lies 12 columns right of the
  // centre on its row. Angles are in radians.
  const double r = l.radius * (kHalfPi - el) / kHalfPi;
  return {l.centre.x + static_cast<int>(std::lround(2 * r * std::sin(azimuth))),
          l.centre.y - static_cast<int>(std::lround(r * std::cos(azimuth)))};
}

// ---- the view -----------------------------------------------------------------------

std::vector<std::string> skyPanelLines(const SkySummary& s) {
  // These seven entries fill panel rows 0 to 6, and skyChartCells writes the legend on row
  // kSkyPanelLines - 1, so a line added here must stay clear of that row.
  return {
      panelLine("Seen", field(gps_field_whole, "%2d", s.seen, 2)),
      panelLine("Used", field(gps_field_whole, "%2d", s.used, 2)),
      "",
      panelLine("PDOP", field(gps_field_double, "%6.2f", s.pdop, 6)),
      panelLine("HDOP", field(gps_field_double, "%6.2f", s.hdop, 6)),
      panelLine("VDOP", field(gps_field_double, "%6.2f", s.vdop, 6)),
      panelLine("TDOP", field(gps_field_double, "%6.2f", s.tdop, 6)),
  };
}

SkyCells skyChartCells(std::span<const SkySatellite> satellites, const SkySummary& summary, int width,
                       int height) {
  SkyCells cells(width, height);
  const SkyLayout l = skyLayout(width, height);
  if (l.panel) {
    const tv::TPoint at = l.chart ? l.panelAt : tv::TPoint{0, 0};
    const std::vector<std::string> lines = skyPanelLines(summary);
    for (std::size_t i = 0; i < lines.size(); ++i) cells.put(at.x, at.y + static_cast<int>(i), lines[i], Role::kNormal);
    // The legend: what a highlighted number means.
    const int legend = at.y + kSkyPanelLines - 1;
    cells.put(at.x, legend, "nn", Role::kHighlight);
    cells.put(at.x + 2, legend, " in fix", Role::kNormal);
  }
  if (!l.chart) return cells;

  const tv::TPoint c = l.centre;
  drawRing(cells, c, l.radius / 3.0, kSkyRingChar);      // 60 degrees
  drawRing(cells, c, 2 * l.radius / 3.0, kSkyRingChar);  // 30 degrees
  drawRing(cells, c, l.radius, kSkyHorizonChar);
  cells.set(c.x, c.y, {kSkyZenithChar, Role::kNormal});

  const int left = c.x - 2 * l.radius - kChartMargin;
  Places places(cells, left, left + chartWidth(l.radius));
  const struct {
    char letter;
    tv::TPoint at;
  } compass[] = {{'N', {c.x, c.y - l.radius - 1}},
                 {'E', {c.x + 2 * l.radius + kChartMargin, c.y}},
                 {'S', {c.x, c.y + l.radius + 1}},
                 {'W', {c.x - 2 * l.radius - kChartMargin, c.y}}};
  for (const auto& p : compass) {
    cells.set(p.at.x, p.at.y, {p.letter, Role::kNormal});
    places.take(p.at.x, p.at.y);
  }

  const std::vector<Offset> moves = offsetsByDistance(chartWidth(l.radius), height);
  for (const SkySatellite& s : satellites) {
    if (s.sv > 99 || !std::isfinite(s.azimuth) || !std::isfinite(s.elevation)) continue;
    const tv::TPoint own = skyPoint(l, s.azimuth, s.elevation);
    for (const Offset& m : moves) {
      const int x = own.x + m.dx;
      const int y = own.y + m.dy;
      if (!places.free(x, y)) continue;
      cells.put(x, y, field(gps_field_whole, "%02d", s.sv, 2), s.used ? Role::kHighlight : Role::kNormal);
      places.takeNumber(x, y);
      break;
    }
  }
  return cells;
}

// ---- from the records ---------------------------------------------------------------

std::vector<SkySatellite> skySatellites(std::span<const TrackingStatusRecord> tracked,
                                        const SatelliteSelectionRecord& selection) {
  std::vector<SkySatellite> out;
  out.reserve(tracked.size());
  for (const TrackingStatusRecord& t : tracked)
    out.push_back({t.sv, t.azimuth, t.elevation, inCurrentFix(selection, t.sv)});
  return out;
}

// The used count comes from the selection alone, so it can differ from the number of highlighted
// satellites, which must also be among the tracked ones.
SkySummary skySummary(int seen, const SatelliteSelectionRecord& selection) {
  return {seen, fixCount(selection), selection.pdop, selection.hdop, selection.vdop, selection.tdop};
}

}  // namespace monitor
