// The details window's cells: the fix and receiver blocks and the
// satellite list.
#include <algorithm>
#include <cmath>

#include "app/monitor/details_view.h"
#include "sensor/convert.h"
#include "sensor/format.h"

namespace monitor {
namespace {

constexpr int kLeftLabel = 11;
constexpr int kRightLabel = 10;
constexpr int kLeftWidth = 43;  // the left block's cells, with its gap
constexpr int kRightWidth = 35;
constexpr int kSatelliteWidth = 32;
constexpr int kSatelliteGap = 2;
constexpr const char* kSatelliteHeader = "PRN  Elev    Azim    Level  Used";
constexpr const char* kNoValue = "-";

// One line of a block: a label in the normal role and a value in the
// highlight (empty: not known).
struct Line {
  const char* label;
  std::string value;
};

std::string orNone(const std::string& value) { return value.empty() ? kNoValue : value; }
std::string trimmed(std::string s) {
  // For a text of spaces alone find_last_not_of gives npos, and npos + 1 is 0, so the whole text
  // is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}
// The degree sign is added whatever the number, so satelliteText tests for a finite angle before
// calling.
std::string angleText(float radians) { return number("%5.1f", radians * GPS_DEG_PER_RAD, 5) + "\370"; }

// The rows are always the same nine; what is not known gets an empty value, which putBlock shows
// as a dash, so the layout does not shift as data comes in.
std::vector<Line> fixLines(const DetailsInput& in) {
  std::vector<Line> lines;
  std::string utc, local;
  DateTimeRecord when{};
  // Both records are needed, because the week number comes from the time report. Otherwise both
  // texts stay empty.
  if (in.position && in.gpsTime && fixDateTime(in.position->position, *in.gpsTime, in.ioOptions, &when)) {
    utc = isoUtcText(when);
    local = localTimeText(when, in.offset);
  }
  lines.push_back({"UTC", utc});
  lines.push_back({"Local", local});
  const PositionRecord* p = in.position ? &in.position->position : nullptr;
  lines.push_back({"Latitude", p ? decimalDegreesText(p->latitude, true) + "  " + dmsText(p->latitude, true) : ""});
  lines.push_back({"Longitude", p ? decimalDegreesText(p->longitude, false) + " " + dmsText(p->longitude, false) : ""});
  lines.push_back({"Height", p ? heightText(p->altitude, heightDatum(in.ioOptions), in.units) : ""});
  const CourseSpeedRecord* v = in.courseSpeed;
  lines.push_back({"Speed", v ? groundSpeedText(v->speed, in.units) : ""});
  lines.push_back({"Track", v ? number("%.1f", v->true_course, 5) + "\370 true" : ""});
  // The sensor's third velocity is the upward one.
  lines.push_back({"Climb", v ? climbText(v->velocity.f8, in.units) : ""});
  lines.push_back({"Units", unitsText(in.units) + "  (U switches)"});
  return lines;
}

std::vector<Line> receiverLines(const DetailsInput& in) {
  std::vector<Line> lines;
  const auto& s = in.selection;
  std::string fix;
  if (s) {
    fix = trimmed(fixModeText(*s)) + ((s->mode & kSelectionManual) != 0 ? " manual" : " auto") + ", " +
          std::to_string(skySummary(0, *s).used) + " used";
  }
  lines.push_back({"Fix", fix});
  lines.push_back({"PDOP HDOP", s ? number("%.2f", s->pdop, 6) + "  " + number("%.2f", s->hdop, 6) : ""});
  lines.push_back({"VDOP TDOP", s ? number("%.2f", s->vdop, 6) + "  " + number("%.2f", s->tdop, 6) : ""});
  const auto& h = in.health;
  lines.push_back({"Receiver", h ? trimmed(receiverStatusText(h->status)) : ""});
  std::string flags;
  if (h) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The high four bits, then the low four: 0x2C picks the digits 2 and C.
    flags = std::string("flags 0x") + kHex[h->flags >> 4] + kHex[h->flags & 0x0F];
  }
  lines.push_back({"Health", flags});
  lines.push_back({"Software", in.version ? versionText(*in.version, 0) : ""});
  lines.push_back({"", in.version ? versionText(*in.version, 1) : ""});
  lines.push_back({"Line", in.line.baud != 0 ? lineSettingsText(in.line) : ""});
  lines.push_back({"Received", in.line.rateKnown ? number("%.0f", in.line.bytesPerSecond, 7) + " B/s  " +
                                                       number("%.1f", in.line.packetsPerSecond, 6) + " packets/s"
                                                 : ""});
  return lines;
}

// A block from (x,y); returns the row after it.
int putBlock(SkyCells& cells, int x, int y, int labelWidth, const std::vector<Line>& lines) {
  for (const Line& l : lines) {
    cells.put(x, y, l.label, Role::kNormal);
    cells.put(x + labelWidth, y, orNone(l.value), l.value.empty() ? Role::kNormal : Role::kHighlight);
    ++y;
  }
  return y;
}

std::string satelliteText(const DetailsSatellite& s) {
  // Right-aligns, with a dash for an empty text. The min keeps the unsigned subtraction from
  // wrapping when the text is wider than the column; such a text is kept whole and pushes the rest
  // to the right.
  const auto cell = [](const std::string& v, std::size_t width) {
    const std::string t = v.empty() ? kNoValue : v;
    return std::string(width - std::min(width, t.size()), ' ') + t;
  };
  // The widths 3, 6, 6, 5 and 4 with four gaps of 2 make 32, kSatelliteWidth; they must change
  // together with the header.
  return cell(number("%3.0f", s.sv, 3), 3) + "  " + cell(std::isfinite(s.elevation) ? angleText(s.elevation) : "", 6) +
         "  " + cell(std::isfinite(s.azimuth) ? angleText(s.azimuth) : "", 6) + "  " +
         cell(number("%5.1f", s.level, 5), 5) + "  " + cell(s.used ? "yes" : "", 4);
}

void putSatellites(SkyCells& cells, int y, const std::vector<DetailsSatellite>& satellites) {
  // The last column needs no gap after it, hence the gap added to the width: 100 cells give 102 /
  // 34 = 3 columns. A grid too narrow for one still gets one.
  const int columns = std::max(1, (cells.width() + kSatelliteGap) / (kSatelliteWidth + kSatelliteGap));
  const int rows = cells.height() - y - 1;  // under the header
  // Also keeps the divisions by rows below from dividing by zero.
  if (rows < 1) return;
  for (int c = 0; c < columns; ++c) cells.put(c * (kSatelliteWidth + kSatelliteGap), y, kSatelliteHeader, Role::kNormal);
  const int total = static_cast<int>(satellites.size());
  int room = rows * columns;
  // The last cell tells of those left out.
  if (total > room) --room;
  for (int i = 0; i < std::min(total, room); ++i) {
    // Columns fill from top to bottom: with 5 rows, satellite index 7 goes to column 1, third row.
    const int x = (i / rows) * (kSatelliteWidth + kSatelliteGap);
    cells.put(x, y + 1 + i % rows, satelliteText(satellites[static_cast<std::size_t>(i)]), Role::kHighlight);
  }
  // With 5 rows, 2 columns and 12 satellites, room drops from 10 to 9, so nine are listed and the
  // tenth cell reads "+ 3 more". A list of exactly 10 fills the cells and needs no note.
  if (total > room) {
    const int x = (room / rows) * (kSatelliteWidth + kSatelliteGap);
    cells.put(x, y + 1 + room % rows, "+ " + std::to_string(total - room) + " more", Role::kNormal);
  }
  if (total == 0) cells.put(0, y + 1, "no satellites yet", Role::kNormal);
}

}  // namespace

SkyCells detailsCells(const DetailsInput& in, int width, int height) {
  SkyCells cells(width, height);
  const std::vector<Line> fix = fixLines(in);
  const std::vector<Line> receiver = receiverLines(in);
  int y;
  // From 43 + 35 = 78 cells on the blocks stand side by side, and what follows starts below the
  // longer one.
  if (width >= kLeftWidth + kRightWidth) {
    y = std::max(putBlock(cells, 0, 0, kLeftLabel, fix), putBlock(cells, kLeftWidth, 0, kRightLabel, receiver));
  } else {
    // The inner call draws the fix block first, and the row it returns is where the receiver block
    // starts.
    y = putBlock(cells, 0, putBlock(cells, 0, 0, kLeftLabel, fix), kLeftLabel, receiver);
  }
  // The device's path may be long: a line of its own.
  y = putBlock(cells, 0, y, kLeftLabel, {{"Device", in.line.device}});
  // The added 1 leaves an empty row above the satellite header.
  putSatellites(cells, y + 1, in.satellites);
  return cells;
}

}  // namespace monitor
