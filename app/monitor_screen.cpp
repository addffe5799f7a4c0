// The monitor window's texts and their cells.
#include "app/monitor_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "platform/edition.h"
#include "sensor/convert.h"

namespace monitor {

namespace {

// The attribute makes the compiler check the arguments against the format string, as it does for
// printf.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char buffer[128];
  va_list args;
  va_start(args, fmt);
  const int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  // vsnprintf returns the length the whole text needs, which can exceed the buffer, so it is
  // capped at the 127 characters that fit. A negative result (a formatting error) gives an empty
  // string.
  return std::string(buffer, n < 0 ? 0 : std::min<std::size_t>(n, sizeof buffer - 1));
}

// A foot is 30.48 cm, so this is about 3.28084.
constexpr double kFeetPerMetre = 100.0 / 30.48;
// Seconds in an hour times miles in a metre, about 2.23694.
constexpr double kMphPerMetrePerSecond = 3600 * 0.0006213711922373339;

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
// 19 and 20 are 3 and 4 with one higher bit set (0x13, 0x14). Since the whole byte is compared,
// both forms have to be listed.
constexpr FixMode kFixModes106[] = {{3, "2D     "}, {19, "2D     "}, {4, "3D     "}, {20, "3D     "}};
// These texts are padded to seven characters like those in the tables, so a new one covers the one
// drawn before it.
constexpr const char* kFixOld = "OLD    ";
constexpr const char* kFixUnknown = "Unknown";

// An angle's hemisphere. From one degree on the whole degrees carry the
// sign: the minutes of a whole-degree angle can come out as a rounding
// error of either sign.
bool negative(const DegMin& angle) { return angle.degrees != 0 ? angle.degrees < 0 : angle.minutes < 0; }

// Prints the size of the angle with `fmt`, which takes an int and then a double, and puts the sign
// into the suffix: `plus` for north or east, `minus` for south or west.
std::string degMinText(const char* fmt, const DegMin& angle, const char* plus, const char* minus) {
  int degrees = std::abs(angle.degrees);
  double minutes = std::fabs(angle.minutes);
  // A whole-degree angle can come out just below it (32 degrees 59.99999
  // minutes): shown with four decimals that would read 60.0000 minutes.
  if (std::round(minutes * 1e4) >= 60 * 1e4) {
    // 32 degrees 59.99999 minutes becomes 33 degrees; the minutes would then be slightly below 0,
    // so they are held at 0.0.
    ++degrees;
    minutes = std::max(0.0, minutes - 60);
  }
  // The hemisphere is taken from the angle as passed in, not from the rounded copies, which have
  // lost their sign.
  return format(fmt, degrees, minutes) + (negative(angle) ? minus : plus);
}

// A value converted to a whole number the way a C cast truncates, without
// the undefined cases (not a number, out of range).
int truncated(double v) {
  // Not a number and both infinities give 0; finite values beyond the int range stop at its ends.
  if (!std::isfinite(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

}  // namespace

// The order matters to whoever draws these: blank rows come first and the labels then go over
// them.
ScreenTexts tableTexts() {
  ScreenTexts out;
  for (int y = 0; y < kTableHeight; ++y) out.push_back({{0, y}, blanks(kTableWidth), Role::kNormal});
  for (const Label& label : kLabels) {
    std::string text = label.text;
    // Pads the label with blanks to the table's right edge; the max keeps a longer text from being
    // cut. The padding covers the rest of the row, so labels that share a row must be listed from
    // left to right.
    text.resize(std::max<std::size_t>(text.size(), kTableWidth - label.x), ' ');
    out.push_back({{label.x, label.y}, text, Role::kNormal});
  }
  return out;
}

// A negative count gives an empty string; passed on as it is, it would turn into a huge unsigned
// length.
std::string blanks(int count) { return std::string(count > 0 ? count : 0, ' '); }

std::string loggingText(bool logging) { return logging ? "Logging Enabled " : "Logging Disabled"; }

std::string fixModeText(const SatelliteSelectionRecord& selection) {
  // Without a positive PDOP the mode is not looked at. Written as a negation, the test also
  // catches a PDOP that is not a number.
  if (!(selection.pdop > 0)) return kFixOld;
  if constexpr (fd::kEdition106) {
    for (const FixMode& m : kFixModes106)
      if (selection.mode == m.mode) return m.text;
  } else {
    // A mode of 0x53 has 3 in its low three bits and reads as 2D. The upper four bits are the
    // count that inCurrentFix uses.
    for (const FixMode& m : kFixModes108)
      if ((selection.mode & kSelectionDimensionMask) == m.mode) return m.text;
  }
  return kFixUnknown;
}

// Codes past the table are shown by number: 13 gives "Unknown status  13". Both forms are 18
// characters wide, so each fully covers the last.
std::string receiverStatusText(uint8_t code) {
  if (code < std::size(kStatusTexts)) return kStatusTexts[code];
  return format("Unknown status %3u", code);
}

// \370 is the degree sign in the PC character set. 32 degrees 7.5 minutes gives 32, that sign,
// then " 7.5000' North  ".
std::string latitudeText(const DegMin& latitude) {
  return degMinText("%02d\370%7.4f'", latitude, " North  ", " South  ");
}

std::string longitudeText(const DegMin& longitude) {
  return degMinText("%03d\370%7.4f'", longitude, " East  ", " West  ");
}

// 100 metres gives "328.08'  ". The trailing blanks wipe up to two characters left from a longer
// number.
std::string altitudeText(double metres) { return format("%4.2f'  ", metres * kFeetPerMetre); }

// Seconds are cut, not rounded, so 59.9 shows as 59 and not as 60.
std::string timeOfFixText(const TimeOfDay& time) {
  return format("%s %02d:%02d:%02d   ", gps_day_name(time.day), time.hours, time.minutes,
                truncated(time.seconds));
}

std::string courseText(float degrees) { return format("%5.1f\370 True  ", degrees); }

// Whole miles per hour, cut: 10 metres per second is 22.37 and shows as 22.
std::string speedText(float metresPerSecond) {
  return format("%5d  MPH  ", truncated(metresPerSecond * kMphPerMetrePerSecond));
}

bool inCurrentFix(const SatelliteSelectionRecord& selection, uint8_t sv) {
  int used = static_cast<int>(std::size(selection.sv));
  // The upper four bits of the mode say how many entries are in use: 0x54 means five. They can
  // hold up to 15, so the array size limits the loop. Edition 1.06 searches the whole array.
  if constexpr (!fd::kEdition106) used = std::min(used, selection.mode >> 4);
  for (int i = 0; i < used; ++i)
    if (selection.sv[i] == sv) return true;
  return false;
}

std::string almanacStateText(bool complete) { return complete ? "Almanac OK    " : "Almanac not OK"; }

std::string requestingSvText(int sv) { return format("Requesting SV #%2d data", sv); }

std::string almanacPageText(int page) { return format("Alm Page #%2d Requested", page); }

// Fills the table two entries to a row, left half first: entry 5 goes to the third row, right
// half. With a count of 0 `entries` is not touched and may be null.
ScreenTexts satelliteTableTexts(const SatelliteEntry* entries, int count,
                                const SatelliteSelectionRecord& selection) {
  ScreenTexts out;
  for (int i = 0; i < kTableEntries; ++i) {
    const int y = kTableFirstRow + i / 2;
    const int k = kTableHalfWidth * (i % 2);
    if (i >= count) {
      // A place without an entry is blanked, so a satellite that dropped out does not stay on the
      // screen.
      out.push_back({{k + kMarkerColumn, y}, blanks(kTableBlankWidth), Role::kHighlight});
      continue;
    }
    const SatelliteEntry& e = entries[i];
    out.push_back({{k + kMarkerColumn, y}, inCurrentFix(selection, e.sv) ? "=>" : "  ", Role::kNormal});
    out.push_back({{k + kSatelliteColumn, y}, format("#%2d", e.sv), Role::kHighlight});
    out.push_back({{k + kElevationColumn, y}, format("%5.1f\370", e.elevation), Role::kHighlight});
    out.push_back({{k + kLevelColumn, y}, format("%4.1f", e.level), Role::kHighlight});
  }
  return out;
}

// A null record adds no text, so the cells for it are left out of the result instead of being
// blanked. The logging state is included on each call, the satellite table only when tableChanged
// is set.
ScreenTexts drawValuesTexts(const DrawInput& in) {
  ScreenTexts out;
  out.push_back({kLoggingAt, loggingText(in.logging), in.logging ? Role::kHighlight : Role::kNormal});
  if (in.selection) out.push_back({kFixModeAt, fixModeText(*in.selection), Role::kHighlight});
  if (in.health) out.push_back({kReceiverStatusAt, receiverStatusText(in.health->status), Role::kHighlight});
  if (const PositionDisplayRecord* p = in.position) {
    out.push_back({kLatitudeAt, latitudeText(p->latitude), Role::kHighlight});
    out.push_back({kLongitudeAt, longitudeText(p->longitude), Role::kHighlight});
    out.push_back({kAltitudeAt, altitudeText(p->position.altitude), Role::kHighlight});
    out.push_back({kTimeOfFixAt, timeOfFixText(p->time_of_fix), Role::kHighlight});
  }
  if (const CourseSpeedRecord* c = in.courseSpeed) {
    out.push_back({kCourseAt, courseText(c->true_course), Role::kHighlight});
    out.push_back({kSpeedAt, speedText(c->speed), Role::kHighlight});
  }
  if (in.tableChanged) {
    static const SatelliteSelectionRecord kNone{};
    // Holds the count within 0 to kTableEntries; without entries 0 is passed below, which blanks
    // the table.
    const int count = std::min(std::max(in.satelliteCount, 0), kTableEntries);
    const ScreenTexts table =
        satelliteTableTexts(in.entries, in.entries ? count : 0, in.markerSelection ? *in.markerSelection : kNone);
    out.insert(out.end(), table.begin(), table.end());
  }
  return out;
}

// ---- WindowCells --------------------------------------------------------------------------

WindowCells::WindowCells() {
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      cells_[y][x] = ' ';
      roles_[y][x] = Role::kNormal;
    }
  // The table sits over the interior, one cell in from the window's corner.
  for (ScreenText t : tableTexts()) {
    t.at = {t.at.x + 1, t.at.y + 1};
    put(t);
  }
}

// Leaves out the outermost cell on all four sides, so neither put nor the readers touch the stored
// border cells.
bool WindowCells::inside(int x, int y) { return x >= 1 && x < kWidth - 1 && y >= 1 && y < kHeight - 1; }

// Writes one text from its start cell to the right, dropping characters that fall outside the
// interior. Returns true if a character or a role differs from what was stored, so a repeated text
// returns false.
bool WindowCells::put(const ScreenText& t) {
  bool changed = false;
  for (std::size_t i = 0; i < t.text.size(); ++i) {
    const int x = t.at.x + static_cast<int>(i);
    if (!inside(x, t.at.y)) continue;
    changed = changed || cells_[t.at.y][x] != t.text[i] || roles_[t.at.y][x] != t.role;
    // Stored for each inside cell, even once `changed` is set and the comparison above is skipped.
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

// Gives one character for each cell asked for, with blanks for cells outside the interior.
std::string WindowCells::text(int x, int y, int count) const {
  std::string s;
  for (int i = 0; i < count; ++i) s += at(x + i, y);
  return s;
}

}  // namespace monitor
