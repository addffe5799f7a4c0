// The monitor window's texts, cells and roles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/monitor/monitor_screen.h"
#include "platform/edition.h"
#include "sensor/convert.h"
#include "tests/support/not_finite.h"

namespace {

using monitor::DrawInput;
using monitor::Role;
using monitor::WindowCells;

// Pi divided by 180, for turning the degrees a test is written in into the radians the position
// records hold.
constexpr double kRadPerDeg = 0.0174532925199433;

// Builds a display record from readable degrees. The raw part is filled first, then
// gps_position_display derives the degree and minute pairs and the time of fix from it, so the
// tests see values converted the way the record's own helper does it.
PositionDisplayRecord positionAt(double latDeg, double lonDeg, double altitude, float timeOfWeek) {
  PositionDisplayRecord p{};
  p.position.latitude = latDeg * kRadPerDeg;
  p.position.longitude = lonDeg * kRadPerDeg;
  p.position.altitude = altitude;
  p.position.time_of_fix = timeOfWeek;
  // Must come after the four raw fields are set, since it reads them. Source and destination lie
  // in the same record.
  gps_position_display(&p, &p.position);
  return p;
}

// One expected text at window coordinates, with the role of its cells.
struct CellCase {
  const char* legend;
  int x, y;
  // Its length sets how many cells are compared, so trailing blanks belong to the expectation.
  std::string text;
  Role role;
};

// Compares each text as one string, then the role of each of its cells. One byte stands for one
// cell, the degree sign included, so the string's size is also its width on the screen. A mismatch
// does not stop the remaining cases.
void expectCells(const WindowCells& cells, const std::vector<CellCase>& cases) {
  for (const CellCase& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(cells.text(c.x, c.y, static_cast<int>(c.text.size())), c.text);
    for (std::size_t i = 0; i < c.text.size(); ++i)
      EXPECT_EQ(cells.roleAt(c.x + static_cast<int>(i), c.y), c.role);
  }
}

// Starts from a window that already holds the labels and lays the value texts over it. Each call
// gives a new window, so nothing carries over from an earlier draw.
WindowCells painted(const DrawInput& in) {
  WindowCells cells;
  cells.put(monitor::drawValuesTexts(in));
  return cells;
}

TEST(MonitorLabels, StandAtTheirCellsWithBlankTails) {
  WindowCells cells;  // starts with the table's labels, one cell in from the window's corner
  constexpr Role N = Role::kNormal;
  expectCells(cells, {
      {"MODE", 2, 2, "MODE:   ", N},
      {"POSITION and its tail up to COURSE", 2, 5, "POSITION:" + std::string(34, ' ') + "COURSE & SPEED:", N},
      {"Latitude", 3, 6, "Latitude:", N},
      {"Longitude and Speed on one row", 3, 7, "Longitude:", N},
      {"Speed", 46, 7, "Speed:", N},
      {"Course", 46, 6, "Course:", N},
      {"Altitude", 3, 8, "Altitude:", N},
      {"table head", 2, 10, "SATELLITE    ELEVATION      SNR         SATELLITE    ELEVATION      SNR", N},
      {"Time Of Fix", 21, 18, "Time Of Fix: ", N},
  });
  // Blank to the right edge of the interior, and nothing on the frame.
  EXPECT_EQ(cells.text(70, 10, 5), "SNR  ");
  // Row 3 has no label. The 74 cells from column 1 to column 74 are the whole interior, as the
  // frame stands in column 75.
  EXPECT_EQ(cells.text(1, 3, 74), std::string(74, ' '));
  // The table holds the labels and 18 further texts. A new entry in kLabels keeps this true, while
  // any other addition to the table needs a new number here.
  EXPECT_EQ(monitor::tableTexts().size(), 18u + std::size(monitor::kLabels));
}

// Calls the formatting functions directly, without a window. The trailing blanks are part of each
// result, so that a shorter value covers what a longer one left.
TEST(MonitorValues, PositionCourseAndSpeedTexts) {
  // Wednesday 14:03:07.9 (3 days and 50587.9 s into the week).
  const PositionDisplayRecord south = positionAt(-33.5, 151.25, 100.0, 3 * 86400 + 50587.9f);
  // Half a degree west has a degrees part of zero, so West can come from the sign of the minutes
  // alone.
  const PositionDisplayRecord north = positionAt(33.0, -0.5, 0.0, 0.0f);
  CourseSpeedRecord fast{};
  fast.true_course = 5.0f;
  fast.speed = 10.0f;
  CourseSpeedRecord slow{};
  // 271.25 is exact in a float and lies midway between two one-decimal texts; the expected one is
  // the lower, 271.2.
  slow.true_course = 271.25f;
  // 0.4 m/s is about 0.89 mph. Rounding would show 1, so the expected 0 pins down that the
  // fraction is cut off. The 10 m/s above is about 22.37 mph and gives 22 either way.
  slow.speed = 0.4f;
  struct Case {
    const char* legend;
    // An octal escape ends after three digits, so \37030.0000 in the texts below is one degree
    // byte followed by 30.0000.
    std::string got, want;
  } cases[] = {
      {"-33.5 latitude", monitor::latitudeText(south.latitude), "33\37030.0000' South  "},
      {"151.25 longitude", monitor::longitudeText(south.longitude), "151\37015.0000' East  "},
      {"whole degrees north", monitor::latitudeText(north.latitude), "33\370 0.0000' North  "},
      {"half a degree west", monitor::longitudeText(north.longitude), "000\37030.0000' West  "},
      {"100 m in feet", monitor::altitudeText(south.position.altitude), "328.08'  "},
      {"time of fix", monitor::timeOfFixText(south.time_of_fix), "WED 14:03:07   "},
      {"course", monitor::courseText(fast.true_course), "  5.0\370 True  "},
      {"10 m/s is 22 mph truncated", monitor::speedText(fast.speed), "   22  MPH  "},
      {"0.4 m/s is 0", monitor::speedText(slow.speed), "    0  MPH  "},
      {"course with fraction", monitor::courseText(slow.true_course), "271.2\370 True  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(c.got, c.want);
  }
}

// The hemisphere has to come from whichever part of the angle carries the sign: the degrees when
// they are not zero, otherwise the minutes.
TEST(MonitorValues, NegativeZeroMinutesOfANegativeAngleStaySouth) {
  DegMin angle{-33, 0.0};  // whole degrees: the minutes carry no sign
  EXPECT_EQ(monitor::latitudeText(angle), "33\370 0.0000' South  ");
  // At four decimals these minutes round to 60.0000. The expected text carries them into the
  // degrees, giving 33 and 0.0000 instead of 32 and 60.0000.
  DegMin justBelow{-32, -59.999999999};  // -33 degrees with a rounding error
  EXPECT_EQ(monitor::latitudeText(justBelow), "33\370 0.0000' South  ");
  // Zero degrees has no sign of its own, so only the negative minutes can make this South.
  DegMin small{0, -30.0};
  EXPECT_EQ(monitor::latitudeText(small), "00\37030.0000' South  ");
}

// PDOP is judged before the mode: 0x44 with PDOP 0 is OLD in both editions, although 1.06 calls
// the same mode Unknown once PDOP is positive. After that 1.08 goes by the low three bits, 3 for
// 2D and 4 for 3D, so 0x3C is 3D. In the 1.06 column 0x44 and 0x3C, which have bits set above bit
// 4, come out as Unknown. Each text is seven cells wide and so covers the one before it.
TEST(MonitorValues, FixModeFromPdopAndModeBits) {
  struct Case {
    const char* legend;
    uint8_t mode;
    float pdop;
    const char* want108;
    const char* want106;
  } cases[] = {
      {"PDOP 0 is old", 0x44, 0.0f, "OLD    ", "OLD    "},
      {"negative PDOP is old", 0x04, -1.0f, "OLD    ", "OLD    "},
      {"2D", 0x03, 2.0f, "2D     ", "2D     "},
      {"3D", 0x04, 2.0f, "3D     ", "3D     "},
      {"3D with count bits", 0x44, 2.0f, "3D     ", "Unknown"},
      {"2D manual (19)", 0x13, 2.0f, "2D     ", "2D     "},
      {"3D with bit 4 (20)", 0x14, 2.0f, "3D     ", "3D     "},
      {"manual 3D with three SVs", 0x3C, 1.5f, "3D     ", "Unknown"},
      {"0D", 0x01, 2.0f, "Unknown", "Unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    SatelliteSelectionRecord s{};
    s.mode = c.mode;
    s.pdop = c.pdop;
    // The edition is a compile-time constant, so one build checks one of the two columns.
    EXPECT_EQ(monitor::fixModeText(s), fd::kEdition106 ? c.want106 : c.want108);
  }
}

// The status code is the index into the list. Codes 4 to 7 expect 18 blanks, not an unknown
// status, and each text in the list is 18 cells wide so that it replaces any other completely.
TEST(MonitorValues, ReceiverStatusTexts) {
  const char* want[] = {
      "Doing Fixes       ", "No Time Yet       ", "Status Not Used   ", "PDOP Too High     ",
      "                  ", "                  ", "                  ", "                  ",
      "No Usable SV      ", "Only 1 SV         ", "Only 2 SVs        ", "Only 3 SVs        ",
      "Chosen SV unusable",
  };
  for (int code = 0; code <= 12; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(monitor::receiverStatusText(static_cast<uint8_t>(code)), want[code]);
  }
  // 13 is the first code past the list. The number is padded to three places, so 13 and 255 both
  // give 18 cells.
  EXPECT_EQ(monitor::receiverStatusText(13), "Unknown status  13");
  EXPECT_EQ(monitor::receiverStatusText(255), "Unknown status 255");
  // A timing receiver solving for time only is doing fixes; its neighbours
  // keep their own texts.
  EXPECT_EQ(monitor::receiverStatusText(0xBB), "Doing Fixes, Clock");
  EXPECT_EQ(monitor::receiverStatusText(0xBA), "Unknown status 186");
  EXPECT_EQ(monitor::receiverStatusText(0xBC), "Unknown status 188");
}

// Draws once with nothing read and once with every record present. The logging text appears in
// both, since it needs no record; its role changes from normal to highlight when logging is on.
TEST(MonitorDraw, RolesAndBlankAreasBeforeTheFirstFix) {
  DrawInput in;
  WindowCells off = painted(in);
  EXPECT_EQ(off.text(30, 2, 16), "Logging Disabled");
  EXPECT_EQ(off.roleAt(30, 2), Role::kNormal);
  // No position yet: the value areas stay blank, the labels are there.
  EXPECT_EQ(off.text(17, 6, 20), std::string(20, ' '));
  EXPECT_EQ(off.text(35, 18, 15), std::string(15, ' '));
  // Seven cells is the width of a fix mode text.
  EXPECT_EQ(off.text(11, 2, 7), std::string(7, ' '));  // no selection read

  // Time of week zero is the start of Sunday, which gives the SUN 00:00:00 expected below.
  const PositionDisplayRecord p = positionAt(-33.5, 151.25, 100.0, 0.0f);
  SatelliteSelectionRecord sel{};
  sel.mode = 0x04;
  sel.pdop = 1.0f;
  ReceiverHealthRecord health{0, 0};
  CourseSpeedRecord cs{};
  cs.speed = 10.0f;
  in.logging = true;
  // The input holds pointers to these records, so they have to stay alive until painted has
  // returned.
  in.selection = &sel;
  in.health = &health;
  in.position = &p;
  in.courseSpeed = &cs;
  // Painted on a new window, so none of these cells can come from the first draw.
  WindowCells on = painted(in);
  constexpr Role H = Role::kHighlight;
  expectCells(on, {
      {"logging", 30, 2, "Logging Enabled ", H},
      {"fix mode", 11, 2, "3D     ", H},
      {"status", 11, 3, "Doing Fixes       ", H},
      {"latitude", 17, 6, "33\37030.0000' South  ", H},
      {"longitude", 17, 7, "151\37015.0000' East  ", H},
      {"altitude", 17, 8, "328.08'  ", H},
      {"time of fix", 35, 18, "SUN 00:00:00   ", H},
      {"course", 60, 6, "  0.0\370 True  ", H},
      {"speed", 60, 7, "   22  MPH  ", H},
  });
  // The label before a value keeps its place and role.
  EXPECT_EQ(on.text(3, 6, 9), "Latitude:");
  EXPECT_EQ(on.roleAt(3, 6), Role::kNormal);
}

// Entries fill the table row by row, left half before right: entry i stands in row 12 + i / 2, and
// odd entries stand 40 columns further right. Entry 3 is therefore in row 13 with its number at
// column 44. Twelve entries fill rows 12 to 17.
TEST(MonitorDraw, SatelliteTableRowsMarkerAndBlanks) {
  WindowCells cells;
  // Rows first filled with 12 entries, then redrawn with 5.
  monitor::SatelliteEntry full[12];
  for (int i = 0; i < 12; ++i) full[i] = {static_cast<uint8_t>(i + 1), 45.0f, 40.0f};
  SatelliteSelectionRecord sel{};
  if constexpr (fd::kEdition106) {
    sel.sv[0] = 3;
    sel.sv[1] = 14;
    // Slot 2 stays zero, so satellite 7 is found only if the search goes on past an empty slot.
    sel.sv[3] = 7;
  } else {
    // The high four bits hold the count, here 2, and the low three bits hold 4 for a 3D fix. Slots
    // from index 2 on are then not in use, whatever number they hold.
    sel.mode = 0x24;  // two satellites in the fix: 3 and 14; 7 listed but not in use
    sel.sv[0] = 3;
    sel.sv[1] = 14;
    sel.sv[2] = 7;
  }
  cells.put(monitor::satelliteTableTexts(full, 12, sel));
  // Makes sure the last row was really filled, otherwise finding it blank after the second draw
  // would prove nothing.
  EXPECT_NE(cells.text(2, 17, 32), std::string(32, ' '));

  // An odd number of entries, so that the right half of row 14 has to be blanked although its left
  // half is in use. 5.25 is another exact tie and is expected as 5.2.
  const monitor::SatelliteEntry five[5] = {
      {3, 45.0f, 40.5f}, {14, 5.25f, 3.0f}, {7, 89.95f, 12.25f}, {22, 0.0f, 0.0f}, {31, -1.5f, 9.0f}};
  // Drawn over the twelve-entry table on purpose: the seven unused places must be blanked by this
  // call. The blanks it writes have the highlight role, unlike the marker cells.
  cells.put(monitor::satelliteTableTexts(five, 5, sel));
  expectCells(cells, {
      {"entry 0 marker", 2, 12, "=>", Role::kNormal},
      {"entry 0 number", 4, 12, "# 3", Role::kHighlight},
      {"entry 0 elevation", 17, 12, " 45.0\370", Role::kHighlight},
      {"entry 0 level", 29, 12, "40.5", Role::kHighlight},
      {"entry 1 right half", 42, 12, "=>", Role::kNormal},
      {"entry 1 number", 44, 12, "#14", Role::kHighlight},
      {"entry 1 elevation", 57, 12, "  5.2\370", Role::kHighlight},
      {"entry 1 level", 69, 12, " 3.0", Role::kHighlight},
      {"entry 2 row 13 left", 4, 13, "# 7", Role::kHighlight},
      {"entry 3 row 13 right", 44, 13, "#22", Role::kHighlight},
      {"entry 4 row 14 left", 4, 14, "#31", Role::kHighlight},
      {"entry 4 negative elevation", 17, 14, " -1.5\370", Role::kHighlight},
      {"row 14 right blanked", 42, 14, std::string(32, ' '), Role::kHighlight},
      {"row 15 left blanked", 2, 15, std::string(32, ' '), Role::kHighlight},
      {"row 17 right blanked", 42, 17, std::string(32, ' '), Role::kHighlight},
  });
  // Satellite 7 is listed in the selection but, in edition 1.08, not among
  // the satellites in use; edition 1.06 looks at all four numbers.
  EXPECT_EQ(cells.text(2, 13, 2), fd::kEdition106 ? "=>" : "  ");
  // Satellite 22 is in no slot of the selection, so it has no marker in either edition.
  EXPECT_EQ(cells.text(42, 13, 2), "  ");
}

TEST(MonitorDraw, TableOnlyWhenChanged) {
  const monitor::SatelliteEntry one[1] = {{9, 10.0f, 20.0f}};
  DrawInput in;
  in.entries = one;
  in.satelliteCount = 1;
  // Entries are present but not flagged as changed, so the place of the first number stays blank.
  EXPECT_EQ(painted(in).text(4, 12, 3), "   ");
  in.tableChanged = true;
  EXPECT_EQ(painted(in).text(4, 12, 3), "# 9");
}

// ---- hostile values -------------------------------------------------------------
// A corrupted byte can still make a well-formed frame; whatever its values,
// each stays in its own field and a later good value repaints the field.

struct Field {
  tv::TPoint at;
  int width;
};
// The cells a position or a course and speed record may change. A field added for either of them
// has to be listed here, or the comparison below reports its cells as changed.
constexpr Field kValueFields[] = {
    {monitor::kLatitudeAt, monitor::kLatitudeWidth},   {monitor::kLongitudeAt, monitor::kLongitudeWidth},
    {monitor::kAltitudeAt, monitor::kAltitudeWidth},   {monitor::kTimeOfFixAt, monitor::kTimeOfFixWidth},
    {monitor::kCourseAt, monitor::kCourseWidth},       {monitor::kSpeedAt, monitor::kSpeedWidth},
};

// The end column is exclusive, so a cell right after a field already counts as outside.
bool inValueField(int x, int y) {
  for (const Field& f : kValueFields)
    if (y == f.at.y && x >= f.at.x && x < f.at.x + f.width) return true;
  return false;
}

// The cells, outside those `skip` names, in which two windows differ.
template <typename Skip>
std::string differences(const WindowCells& a, const WindowCells& b, Skip skip) {
  // Lists each differing cell as (x,y), so that a failure names the cells; an empty string means
  // the windows agree. A cell with the same character but another role counts as different.
  std::string out;
  for (int y = 0; y < WindowCells::kHeight; ++y)
    for (int x = 0; x < WindowCells::kWidth; ++x)
      if (!skip(x, y) && (a.at(x, y) != b.at(x, y) || a.roleAt(x, y) != b.roleAt(x, y)))
        out += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
  return out;
}

// Lays each set of bad values over a window of good ones, checks what changed, then draws the good
// values again. Numbers too wide for their field become asterisks, while NaN and infinity leave
// the field blank.
TEST(MonitorDraw, HostileValuesStayInTheirFieldsAndAGoodOneRepaintsThem) {
  using fdtest::kInf, fdtest::kInff, fdtest::kNaN, fdtest::kNaNf;
  // The width of the number part: two digits of latitude, the degree sign and eight cells of
  // minutes make 11. Longitude has one digit more.
  const std::string stars11(11, '*'), stars12(12, '*');
  struct Case {
    const char* legend;
    bool minutes;  // lat and lon are minutes of a 0-degree angle, not radians
    double lat, lon, altitude;
    // The time of fix has no expected text. It is checked by staying inside its field and by being
    // repainted afterwards.
    float timeOfFix, course, speed;
    std::string wantLat, wantLon, wantAltitude, wantCourse, wantSpeed;
  } cases[] = {
      {"huge", false, 1e300, 1e300, 1e300, 3e38f, 3e38f, 3e38f, stars11 + " North  ", stars12 + " East  ",
       "********'  ", "*****\370 True  ", "*****  MPH  "},
      {"negative huge", false, -1e300, -1e300, -1e300, -3e38f, -3e38f, 3e38f, stars11 + " South  ",
       stars12 + " West  ", "********'  ", "*****\370 True  ", "*****  MPH  "},
      {"not a number", false, kNaN, kNaN, kNaN, kNaNf, kNaNf, kNaNf, std::string(19, ' '), std::string(19, ' '),
       std::string(11, ' '), std::string(13, ' '), std::string(12, ' ')},
      {"infinite", false, kInf, kInf, kInf, kInff, kInff, kInff, std::string(19, ' '), std::string(19, ' '),
       std::string(11, ' '), std::string(13, ' '), std::string(12, ' ')},
      {"negative infinite", false, -kInf, -kInf, -kInf, -kInff, -kInff, kInff, std::string(19, ' '),
       std::string(19, ' '), std::string(11, ' '), std::string(13, ' '), std::string(12, ' ')},
      {"-0", false, -0.0, -0.0, -0.0, -0.0f, -0.0f, -0.0f, "00\370 0.0000' North  ", "000\370 0.0000' East  ",
       "0.00'      ", "  0.0\370 True  ", "    0  MPH  "},
      {"40-digit minutes, 411069.97 feet, 1000 degrees, 111846 mph", true, 1e40, -1e40, 125294.0, 0.0f,
       1000.0f, 50000.0f, stars11 + " North  ", stars12 + " West  ", "********'  ", "*****\370 True  ",
       "*****  MPH  "},
  };

  const PositionDisplayRecord good = positionAt(-33.5, 151.25, 100.0, 3 * 86400 + 50587.9f);
  CourseSpeedRecord goodVelocity{};
  goodVelocity.true_course = 5.0f;
  goodVelocity.speed = 10.0f;
  DrawInput in;
  in.position = &good;
  in.courseSpeed = &goodVelocity;
  // The reference window, used both as the background for each case and as the state that the last
  // draw must restore.
  const WindowCells goodOnly = painted(in);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    PositionDisplayRecord bad{};
    bad.position.latitude = c.lat;
    bad.position.longitude = c.lon;
    bad.position.altitude = c.altitude;
    bad.position.time_of_fix = c.timeOfFix;
    gps_position_display(&bad, &bad.position);
    // Has to follow gps_position_display, which fills these two fields itself and would replace
    // the oversized minutes.
    if (c.minutes) {
      bad.latitude = DegMin{0, c.lat};
      bad.longitude = DegMin{0, c.lon};
    }
    CourseSpeedRecord badVelocity{};
    badVelocity.true_course = c.course;
    badVelocity.speed = c.speed;

    // Starts from the good window, so any good digit a bad value fails to cover shows up in the
    // texts compared below.
    WindowCells cells = goodOnly;
    in.position = &bad;
    in.courseSpeed = &badVelocity;
    cells.put(monitor::drawValuesTexts(in));
    EXPECT_EQ(differences(cells, goodOnly, inValueField), "") << "cells outside the value fields changed";
    EXPECT_EQ(cells.text(17, 6, 19), c.wantLat);
    EXPECT_EQ(cells.text(17, 7, 19), c.wantLon);
    EXPECT_EQ(cells.text(17, 8, 11), c.wantAltitude);
    EXPECT_EQ(cells.text(60, 6, 13), c.wantCourse);
    EXPECT_EQ(cells.text(60, 7, 12), c.wantSpeed);

    in.position = &good;
    in.courseSpeed = &goodVelocity;
    cells.put(monitor::drawValuesTexts(in));
    // Nothing is skipped this time: characters and roles must match over the whole window.
    EXPECT_EQ(differences(cells, goodOnly, [](int, int) { return false; }), "") << "not repainted";
  }
}

TEST(MonitorDraw, ALongerValueLeavesNothingBehind) {
  PositionDisplayRecord p = positionAt(10.0, 10.0, 3000.0, 0.0f);  // 9842.52'
  DrawInput in;
  in.position = &p;
  WindowCells cells = painted(in);
  EXPECT_EQ(cells.text(17, 8, 11), "9842.52'   ");
  // The next draw sees this through the pointer in the input. No new conversion is needed, because
  // the altitude text is made from the raw metres.
  p.position.altitude = 1.0;
  cells.put(monitor::drawValuesTexts(in));
  // 3.28' needs five cells and 9842.52' needed eight, so without blanks up to the full width the
  // end of the old number would remain.
  EXPECT_EQ(cells.text(17, 8, 11), "3.28'      ");
  // The blanks after the value are the table's own, as before any fix.
  EXPECT_EQ(cells.roleAt(24, 8), Role::kNormal);
  // Drawing over an old value must give the same window as drawing on a new one, roles included.
  EXPECT_EQ(differences(cells, painted(in), [](int, int) { return false; }), "");
}

TEST(MonitorDraw, HostileSatelliteEntriesStayInTheirColumns) {
  using fdtest::kInff, fdtest::kNaNf;
  // All slots are zero and no entry has number zero, so no marker appears in this test.
  SatelliteSelectionRecord sel{};
  monitor::SatelliteEntry good[12];
  for (int i = 0; i < 12; ++i) good[i] = {static_cast<uint8_t>(i + 1), 45.0f, 40.0f};
  // Neighbours test both sides of a limit: 1000.0 is one character too wide for the five cells of
  // an elevation and 100.0 for the four of a level, while -90.0 and -9.9 just fit.
  const monitor::SatelliteEntry bad[12] = {
      {255, 3e38f, 3e38f},   {100, -3e38f, -3e38f}, {7, kNaNf, kNaNf},    {8, kInff, kInff},
      {9, -kInff, -kInff},   {10, -0.0f, -0.0f},    {11, 1000.0f, 100.0f}, {12, -90.0f, -9.9f},
      {13, 45.0f, 40.0f},    {14, 45.0f, 40.0f},    {15, 45.0f, 40.0f},    {16, 45.0f, 40.0f},
  };
  WindowCells goodOnly;
  goodOnly.put(monitor::satelliteTableTexts(good, 12, sel));
  WindowCells cells = goodOnly;
  cells.put(monitor::satelliteTableTexts(bad, 12, sel));
  // Each entry writes only its marker, number, elevation and level cells.
  const auto inEntry = [](int x, int y) {
    if (y < monitor::kTableFirstRow || y >= monitor::kTableFirstRow + 6) return false;
    // Folds the right half onto the left, so that one set of column ranges serves both: column 57
    // becomes 17.
    const int c = x % monitor::kTableHalfWidth;
    return (c >= 2 && c < 7) || (c >= 17 && c < 23) || (c >= 29 && c < 33);
  };
  EXPECT_EQ(differences(cells, goodOnly, inEntry), "");
  struct Want {
    int x, y;
    const char* text;
  } wants[] = {
      {4, 12, "#** "},  {17, 12, "*****\370"}, {29, 12, "****"},
      {44, 12, "#**"},  {57, 12, "*****\370"}, {69, 12, "****"},
      {17, 13, "      "}, {29, 13, "    "}, {57, 13, "      "}, {69, 13, "    "},
      {17, 14, "      "}, {29, 14, "    "}, {57, 14, "  0.0\370"}, {69, 14, " 0.0"},
      {17, 15, "*****\370"}, {29, 15, "****"}, {57, 15, "-90.0\370"}, {69, 15, "-9.9"},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(std::to_string(w.x) + "," + std::to_string(w.y));
    // The degree sign is a single byte, so strlen gives the number of cells.
    EXPECT_EQ(cells.text(w.x, w.y, static_cast<int>(std::strlen(w.text))), w.text);
  }
  cells.put(monitor::satelliteTableTexts(good, 12, sel));
  EXPECT_EQ(differences(cells, goodOnly, [](int, int) { return false; }), "");
  // The request text has two places for the number as well, and 255 does not fit.
  EXPECT_EQ(monitor::requestingSvText(255), "Requesting SV #** data");
}

TEST(MonitorCells, TextsAreCutAtTheFrame) {
  WindowCells cells;
  // Columns 70 to 74 are the last five inside the frame, so 01234 is kept and the rest is dropped.
  cells.put({{70, 2}, "0123456789", Role::kHighlight});
  EXPECT_EQ(cells.text(70, 2, 5), "01234");
  EXPECT_EQ(cells.at(75, 2), ' ');  // the frame column
  cells.put({{-3, 0}, "abcdef", Role::kNormal});  // on the frame row: nothing
  EXPECT_EQ(cells.text(0, 0, 4), "    ");
  EXPECT_EQ(cells.text(2, 2, 5), "MODE:");
}

}  // namespace
