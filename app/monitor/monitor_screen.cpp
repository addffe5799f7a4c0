// The monitor window's texts and their cells.
#include "app/monitor/monitor_screen.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <utility>

#include "platform/edition.h"
#include "sensor/convert.h"
#include "sensor/family_records.h"
#include "sensor/format.h"

namespace monitor {

// Turns the monitor window's values into positioned, role-tagged texts and keeps the grid of cells
// those texts end up in. The small text functions format single values, and drawValuesTexts and
// satelliteTableTexts combine them into lists for whichever parts the caller asks for. WindowCells
// lays the label table down once when it is built, then takes later texts over it. Nothing clears
// a cell between writes, so the text builders must write blanks themselves wherever a shorter or
// missing value would leave old characters showing.
std::string format(const char* fmt, ...) {
  char buffer[128];
  va_list args;
  va_start(args, fmt);
  const int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  // vsnprintf returns the length the full text would have had, so a 200-character result gives n =
  // 200 and 127 characters are kept. A negative n, its error result, gives an empty string.
  return std::string(buffer, n < 0 ? 0 : std::min<std::size_t>(n, sizeof buffer - 1));
}

namespace {

// Receiver status texts by code.
// clang-format off
constexpr const char* kStatusTexts[] = {
    /*  0 */ "Doing Fixes       ",
    /*  1 */ "No Time Yet       ",
    /*  2 */ "Status Not Used   ",
    /*  3 */ "PDOP Too High     ",
    /*  4 */ "                  ",
    /*  5 */ "                  ",
    /*  6 */ "                  ",
    /*  7 */ "                  ",
    /*  8 */ "No Usable SV      ",
    /*  9 */ "Only 1 SV         ",
    /* 10 */ "Only 2 SVs        ",
    /* 11 */ "Only 3 SVs        ",
    /* 12 */ "Chosen SV unusable",
};
// clang-format on

// Fix dimension texts: edition 1.08 looks at the low three bits of the mode,
// edition 1.06 at the whole byte.
struct FixMode {
  uint8_t mode;
  const char* text;
};
constexpr FixMode kFixModes108[] = {{3, "2D     "}, {4, "3D     "}};
// Compared with the whole byte, so 3 and 19 (3 + 16) need rows of their own; a mode of 35 matches
// none and reads kFixUnknown.
constexpr FixMode kFixModes106[] = {{3, "2D     "}, {19, "2D     "}, {4, "3D     "}, {20, "3D     "}};
constexpr const char* kFixOld = "OLD    ";
constexpr const char* kFixUnknown = "Unknown";

}  // namespace

// ---- field texts (shared with the details window) --------------------------------------

std::string number(const char* fmt, double value, int width) {
  FieldText f;
  gps_field_double(&f, fmt, value, width);
  return f.text;
}
std::string whole(const char* fmt, double value, int width) {
  FieldText f;
  gps_field_whole(&f, fmt, value, width);
  return f.text;
}

// The empty string is the sign for "no number" here. Keeping it empty stops a lone unit from
// appearing and lets the callers pad the whole field with blanks.
std::string withUnit(const std::string& value, const char* unit) { return value.empty() ? value : value + unit; }

namespace {

// Padded with blanks to `width` (a text is never longer than its field).
std::string padded(std::string text, int width) {
  text.resize(static_cast<std::size_t>(width), ' ');
  return text;
}

// The sign is shown by the word alone: `plus` or `minus` is chosen by gps_degmin_negative, and
// withUnit drops it when there is no value.
std::string degMinText(const DegMin& angle, int degreeDigits, const char* plus, const char* minus) {
  FieldText value;
  gps_degmin_text(&value, &angle, degreeDigits);
  return withUnit(value.text, gps_degmin_negative(&angle) ? minus : plus);
}

// A value field: its text in `role`, then blanks in the table's own role
// up to the field's width, so a shorter value leaves nothing of a longer
// one behind.
void field(ScreenTexts& out, tv::TPoint at, std::string text, int width, Role role) {
  if (text.size() > static_cast<std::size_t>(width)) text.resize(static_cast<std::size_t>(width));
  // Taken before the move below, which leaves `text` without a dependable size.
  const int used = static_cast<int>(text.size());
  out.push_back({at, std::move(text), role});
  // An empty text gives used = 0, so the whole field is blanked; at width 19, a text of 15 is
  // followed by 4 blanks.
  if (used < width) out.push_back({{at.x + used, at.y}, blanks(width - used), Role::kNormal});
}

// Old values lose the highlight and get the mark beside their label.
Role valueRole(ScreenTexts& out, tv::TPoint markAt, bool stale) {
  // Written in both cases, since a mark left from an earlier draw goes away only when blanks cover
  // it.
  out.push_back({markAt, stale ? std::string(kStaleMark) : blanks(kStaleMarkWidth), Role::kNormal});
  return stale ? Role::kNormal : Role::kHighlight;
}

}  // namespace

ScreenTexts tableTexts() {
  ScreenTexts out;
  for (int y = 0; y < kTableHeight; ++y) out.push_back({{0, y}, blanks(kTableWidth), Role::kNormal});
  // Labels sharing a row must be listed left to right in kLabels. On row 4 "POSITION:" at x = 1
  // blanks out to the right edge, and "COURSE & SPEED:" at x = 44 then writes over that tail; the
  // other order would erase it.
  for (const Label& label : kLabels) {
    std::string text = label.text;
    text.resize(std::max<std::size_t>(text.size(), kTableWidth - label.x), ' ');
    out.push_back({{label.x, label.y}, text, Role::kNormal});
  }
  return out;
}

std::string blanks(int count) { return std::string(count > 0 ? count : 0, ' '); }

std::string loggingText(bool logging) { return logging ? "Logging Enabled " : "Logging Disabled"; }

std::string fixModeText(const SatelliteSelectionRecord& selection) {
  // Written as a negated test so that a PDOP that is not a number also reads as old.
  if (!(selection.pdop > 0)) return kFixOld;
  if constexpr (fd::kEdition106) {
    for (const FixMode& m : kFixModes106)
      if (selection.mode == m.mode) return m.text;
  } else {
    for (const FixMode& m : kFixModes108)
      if ((selection.mode & kSelectionDimensionMask) == m.mode) return m.text;
  }
  return kFixUnknown;
}

std::string receiverStatusText(uint8_t code) {
  if (code < std::size(kStatusTexts)) return kStatusTexts[code];
  if (code == kHealthClockFixes) return "Doing Fixes, Clock";
  // A uint8_t has at most three digits, so "%3u" after the 15 leading characters always fills
  // exactly 18 cells, like the table's texts, and covers the previous status.
  return format("Unknown status %3u", code);
}

std::string latitudeText(const DegMin& latitude) { return degMinText(latitude, 2, " North  ", " South  "); }

std::string longitudeText(const DegMin& longitude) { return degMinText(longitude, 3, " East  ", " West  "); }

std::string altitudeText(double metres) {
  return withUnit(number("%4.2f", metres * GPS_FEET_PER_METRE, kAltitudeDigits), "'  ");
}

std::string timeOfFixText(const TimeOfDay& time) {
  FieldText clock;
  gps_clock_text(&clock, &time);
  return std::string(gps_day_name(time.day)) + " " + clock.text + "   ";
}

std::string courseText(float degrees) { return withUnit(number("%5.1f", degrees, kCourseDigits), "\370 True  "); }

std::string speedText(float metresPerSecond) {
  return withUnit(whole("%5d", metresPerSecond * GPS_MPH_PER_METRE_PER_SECOND, kSpeedDigits), "  MPH  ");
}

bool inCurrentFix(const SatelliteSelectionRecord& selection, uint8_t sv) {
  int used = static_cast<int>(std::size(selection.sv));
  // Outside edition 1.06 the high four bits of the mode hold the number of satellites used: 0x63
  // gives 6, so only the first six places are compared. The minimum keeps a larger count inside
  // the array.
  if constexpr (!fd::kEdition106) used = std::min(used, selection.mode >> 4);
  for (int i = 0; i < used; ++i)
    if (selection.sv[i] == sv) return true;
  return false;
}

std::string almanacStateText(bool complete) { return complete ? "Almanac OK    " : "Almanac not OK"; }

// The number is held to two cells, so the text keeps one length and each request fully covers the
// one before.
std::string requestingSvText(int sv) { return "Requesting SV #" + padded(whole("%2d", sv, 2), 2) + " data"; }

std::string almanacPageText(int page) { return "Alm Page #" + padded(whole("%2d", page, 2), 2) + " Requested"; }

ScreenText requestingSvStatus(int sv) { return {kSatelliteStatusAt, requestingSvText(sv), Role::kNormal, true}; }

ScreenText almanacPageStatus(int page) { return {kAlmanacStatusAt, almanacPageText(page), Role::kNormal, true}; }

std::string noDataText(int seconds) {
  return format("No data from sensor (%d s)", std::clamp(seconds, 0, kNoDataMostSeconds));
}

ScreenTexts satelliteTableTexts(const SatelliteEntry* entries, int count,
                                const SatelliteSelectionRecord& selection, unsigned rows) {
  ScreenTexts out;
  for (int i = 0; i < kTableEntries; ++i) {
    // Skipped entries produce no text at all, so their cells keep what was drawn earlier.
    if ((rows >> i & 1u) == 0) continue;
    // Entries run across, then down: i = 5 goes to row 12 + 2 = 14 in the right half, with its
    // marker at column 40 + 2 = 42.
    const int y = kTableFirstRow + i / 2;
    const int k = kTableHalfWidth * (i % 2);
    // One text blanks the entry from the marker through the level column. `entries` is not touched
    // here, so it may be null when `count` is 0.
    if (i >= count) {
      out.push_back({{k + kMarkerColumn, y}, blanks(kTableBlankWidth), Role::kHighlight});
      continue;
    }
    const SatelliteEntry& e = entries[i];
    // The two blanks matter: they remove the "=>" of a satellite that has left the fix.
    out.push_back({{k + kMarkerColumn, y}, inCurrentFix(selection, e.sv) ? "=>" : "  ", Role::kNormal});
    // Each held to its cells, blank when not a number.
    out.push_back({{k + kSatelliteColumn, y}, "#" + whole("%2d", e.sv, 2), Role::kHighlight});
    // Five cells of number and one for the degree sign; padding restores all six when the value is
    // empty.
    out.push_back({{k + kElevationColumn, y}, padded(withUnit(number("%5.1f", e.elevation, 5), "\370"), 6),
                   Role::kHighlight});
    out.push_back({{k + kLevelColumn, y}, padded(number("%4.1f", e.level, 4), 4), Role::kHighlight});
  }
  // Drawn once a cycle, as the cycle's last answer comes in: it goes out
  // with the next position or clock second, not in an update of its own.
  for (ScreenText& t : out) t.deferrable = true;
  return out;
}

ScreenTexts drawValuesTexts(const DrawInput& in, unsigned parts) {
  ScreenTexts out;
  if (parts & kDrawLogging)
    out.push_back({kLoggingAt, loggingText(in.logging), in.logging ? Role::kHighlight : Role::kNormal});
  // A null record adds no text, so the window goes on showing the last one drawn.
  if (in.selection && (parts & kDrawFixMode)) out.push_back({kFixModeAt, fixModeText(*in.selection), Role::kHighlight});
  if (in.health && (parts & kDrawStatus))
    out.push_back({kReceiverStatusAt, receiverStatusText(in.health->status), Role::kHighlight});
  if (const PositionDisplayRecord* p = in.position; p && (parts & kDrawPosition)) {
    const Role role = valueRole(out, kPositionStaleAt, in.positionStale);
    field(out, kLatitudeAt, latitudeText(p->latitude), kLatitudeWidth, role);
    field(out, kLongitudeAt, longitudeText(p->longitude), kLongitudeWidth, role);
    field(out, kAltitudeAt, altitudeText(p->position.altitude), kAltitudeWidth, role);
    field(out, kTimeOfFixAt, timeOfFixText(p->time_of_fix), kTimeOfFixWidth, role);
  }
  if (const CourseSpeedRecord* c = in.courseSpeed; c && (parts & kDrawCourseSpeed)) {
    const Role role = valueRole(out, kCourseStaleAt, in.courseSpeedStale);
    field(out, kCourseAt, courseText(c->true_course), kCourseWidth, role);
    field(out, kSpeedAt, speedText(c->speed), kSpeedWidth, role);
  }
  // Zero seconds still yields a full-width text of blanks, which is what takes an earlier notice
  // away.
  if (parts & kDrawNoData)
    out.push_back({kNoDataAt, in.noDataSeconds > 0 ? padded(noDataText(in.noDataSeconds), kNoDataWidth)
                                                    : blanks(kNoDataWidth),
                   Role::kNormal});
  if (in.tableChanged && (parts & kDrawTable)) {
    // Stands in until a selection has been read. In edition 1.08 its zero mode means no satellites
    // used, so no entry is marked.
    static const SatelliteSelectionRecord kNone{};
    // Held to 0..12; with null `entries` a count of 0 is passed instead, and the requested entries
    // are blanked.
    const int count = std::min(std::max(in.satelliteCount, 0), kTableEntries);
    // Shifting the table bits down by 6 turns part bits into entry bits: part bit 9 becomes row
    // bit 3, the fourth entry.
    const ScreenTexts table = satelliteTableTexts(in.entries, in.entries ? count : 0,
                                                  in.markerSelection ? *in.markerSelection : kNone,
                                                  (parts & kDrawTable) >> kDrawTableShift);
    out.insert(out.end(), table.begin(), table.end());
  }
  return out;
}

// ---- WindowCells --------------------------------------------------------------------------

WindowCells::WindowCells() {
  // Every cell needs a value before the first put(), which compares with what is already stored.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      cells_[y][x] = ' ';
      roles_[y][x] = Role::kNormal;
    }
  // The table sits over the interior, one cell in from the window's corner.
  for (ScreenText t : tableTexts()) {
    // tableTexts() counts from the interior's corner and put() from the window's, so (0,0) becomes
    // (1,1), just inside the frame.
    t.at = {t.at.x + 1, t.at.y + 1};
    put(t);
  }
}

// With a window of 76 by 20 this admits x 1..74 and y 1..18. The frame cells lie within the arrays
// but are never written by put() or reported by at().
bool WindowCells::inside(int x, int y) { return x >= 1 && x < kWidth - 1 && y >= 1 && y < kHeight - 1; }

bool WindowCells::put(const ScreenText& t) {
  bool changed = false;
  for (std::size_t i = 0; i < t.text.size(); ++i) {
    const int x = t.at.x + static_cast<int>(i);
    // Skips the cell instead of ending the loop, because a text that starts left of the interior
    // can still run into it.
    if (!inside(x, t.at.y)) continue;
    // Must come before the two stores. A change of role alone counts, as when a value turns stale
    // with the same characters.
    changed = changed || cells_[t.at.y][x] != t.text[i] || roles_[t.at.y][x] != t.role;
    cells_[t.at.y][x] = t.text[i];
    roles_[t.at.y][x] = t.role;
  }
  return changed;
}

void WindowCells::put(const ScreenTexts& texts) {
  for (const ScreenText& t : texts) put(t);
}

char WindowCells::at(int x, int y) const { return inside(x, y) ? cells_[y][x] : ' '; }

Role WindowCells::roleAt(int x, int y) const { return inside(x, y) ? roles_[y][x] : Role::kNormal; }

// Returns exactly `count` characters for a positive count, with blanks for cells outside the
// interior, and an empty string otherwise.
std::string WindowCells::text(int x, int y, int count) const {
  std::string s;
  for (int i = 0; i < count; ++i) s += at(x + i, y);
  return s;
}

}  // namespace monitor
