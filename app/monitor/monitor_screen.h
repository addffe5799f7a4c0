// What the monitor window shows, cell by cell, as plain data: the fixed
// labels of its table, every live value with its position, width and colour
// role, the satellite table and the status texts. The window's widget only
// paints these; everything that decides a text lives here.
//
// Texts are in the PC character set (the degree sign is byte 0xF8).
// Positions are the layout's own: labels in table-interior coordinates,
// everything else in window coordinates (row 0 is the frame).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/tv_coords.h"
#include "sensor/display_records.h"
#include "sensor/records.h"

namespace monitor {

// Palette entry 1 (normal text) or the highlight entry (2 with -C, else 1).
enum class Role : uint8_t { kNormal, kHighlight };

struct ScreenText {
  tv::TPoint at;
  std::string text;  // PC character set
  Role role;
  // A text that changes many times a second and tells no one anything: it
  // need not reach the terminal at once (see FlushPacing).
  bool deferrable = false;
  friend bool operator==(const ScreenText&, const ScreenText&) = default;
};
using ScreenTexts = std::vector<ScreenText>;

// ---- every position of the window, in one place ---------------------------------
// Window bounds on the desktop and the table over its interior.
inline constexpr tv::TRect kWindowBounds{1, 1, 77, 21};
inline constexpr int kTableWidth = kWindowBounds.width() - 2;    // 74
inline constexpr int kTableHeight = kWindowBounds.height() - 2;  // 18
inline constexpr const char* kWindowTitle = "FIELDNAV APPLICATION DEMONSTRATION";

// Window coordinates of the live values and status texts.
inline constexpr tv::TPoint kFixModeAt{11, 2};       // 7 cells
inline constexpr tv::TPoint kReceiverStatusAt{11, 3};  // 18 cells
inline constexpr tv::TPoint kAlmanacStateAt{11, 4};  // "Almanac OK    " (edition 1.08)
inline constexpr tv::TPoint kLoggingAt{30, 2};       // 16 cells
inline constexpr tv::TPoint kLoggedNoticeAt{30, 3};  // 16 cells
inline constexpr tv::TPoint kSatelliteStatusAt{50, 2};
inline constexpr tv::TPoint kAlmanacStatusAt{50, 3};  // 23 cells
// While nothing arrives from the sensor: "No data from sensor (n s)", on the
// free row under the status area, wide enough for five digits.
inline constexpr tv::TPoint kNoDataAt{45, 4};
inline constexpr int kNoDataWidth = 30;
inline constexpr int kNoDataMostSeconds = 99999;
// "(stale)" after the POSITION: and COURSE & SPEED: labels while those values
// are old; their values are then in the normal role instead of the highlight.
inline constexpr tv::TPoint kPositionStaleAt{12, 5};
inline constexpr tv::TPoint kCourseStaleAt{61, 5};
inline constexpr const char* kStaleMark = "(stale)";
inline constexpr int kStaleMarkWidth = 7;
// Each value field has a width of its own that no value goes beyond: a
// value that does not fit shows as stars, one that is not a number as
// blanks, and a shorter one is followed by blanks to the field's end.
inline constexpr tv::TPoint kLatitudeAt{17, 6};
inline constexpr int kLatitudeWidth = 19;  // 33\37030.0000' South
inline constexpr tv::TPoint kLongitudeAt{17, 7};
inline constexpr int kLongitudeWidth = 19;  // 151\37015.0000' East
inline constexpr tv::TPoint kAltitudeAt{17, 8};
inline constexpr int kAltitudeDigits = 8;  // feet: up to 99999.99
inline constexpr int kAltitudeWidth = kAltitudeDigits + 3;
inline constexpr tv::TPoint kCourseAt{60, 6};
inline constexpr int kCourseDigits = 5;
inline constexpr int kCourseWidth = kCourseDigits + 8;  // "\370 True  "
inline constexpr tv::TPoint kSpeedAt{60, 7};
inline constexpr int kSpeedDigits = 5;  // whole miles per hour
inline constexpr int kSpeedWidth = kSpeedDigits + 7;  // "  MPH  "
inline constexpr tv::TPoint kTimeOfFixAt{35, 18};
inline constexpr int kTimeOfFixWidth = 15;  // WED 14:03:07
// Satellite table: entry i at row kTableFirstRow + i / 2, columns from
// 40 * (i % 2).
inline constexpr int kTableEntries = 12;
inline constexpr int kTableFirstRow = 12;
inline constexpr int kTableHalfWidth = 40;
inline constexpr int kMarkerColumn = 2;
inline constexpr int kSatelliteColumn = 4;
inline constexpr int kElevationColumn = 17;
inline constexpr int kLevelColumn = 29;
inline constexpr int kTableBlankWidth = 32;
inline constexpr int kStatusWidth = 23;  // the status area texts at (50,2) and (50,3)

// The table's labels (table-interior coordinates), drawn in this order.
struct Label {
  const char* text;
  int x;
  int y;
};
// clang-format off
inline constexpr Label kLabels[] = {
    // label              x   y
    {"MODE:",             1,  1},
    {"POSITION:",         1,  4},
    {"COURSE & SPEED:",  44,  4},
    {"Latitude:",         2,  5},
    {"Longitude:",        2,  6},
    {"Altitude:",         2,  7},
    {"Course:",          45,  5},
    {"Speed:",           45,  6},
    {"SATELLITE",         1,  9},
    {"ELEVATION",        14,  9},
    {"SNR",              29,  9},
    {"SATELLITE",        41,  9},
    {"ELEVATION",        54,  9},
    {"SNR",              69,  9},
    {"Time Of Fix: ",    20, 17},
};
// clang-format on

// ---- the table ---------------------------------------------------------------------
// The table's draw, in order: every row blank, then each label followed by
// blanks to the right edge (a later label on the same row overwrites that
// tail). Table-interior coordinates, all in entry 1.
ScreenTexts tableTexts();

// ---- field texts -------------------------------------------------------------------
// A number in `fmt` held to `width` characters (stars when it does not
// fit), empty when it is not finite; `whole` truncates toward zero first.
std::string number(const char* fmt, double value, int width);
std::string whole(const char* fmt, double value, int width);
// A value followed by its unit; an empty value (not finite) stays empty.
std::string withUnit(const std::string& value, const char* unit);

// ---- single values -----------------------------------------------------------------
std::string loggingText(bool logging);  // 16 cells
// "OLD    " for PDOP 0 or less, else by the mode (edition 1.06: the whole
// mode byte), 7 cells.
std::string fixModeText(const SatelliteSelectionRecord& selection);
// 18 cells; a code above 12 has no text of its own: "Unknown status nnn".
std::string receiverStatusText(uint8_t code);
// The value texts: never longer than their field (stars where the number
// does not fit), empty when the value is not a number or infinite;
// drawValuesTexts pads each to its field's width.
std::string latitudeText(const DegMin& latitude);    // with " South  "/" North  "
std::string longitudeText(const DegMin& longitude);  // with " West  "/" East  "
std::string altitudeText(double metres);             // feet, "'  " after
std::string timeOfFixText(const TimeOfDay& time);
std::string courseText(float degrees);
std::string speedText(float metresPerSecond);  // miles per hour, 5 cells, truncated
// Whether `sv` is one of the satellites of the current fix.
bool inCurrentFix(const SatelliteSelectionRecord& selection, uint8_t sv);

// ---- the status area ------------------------------------------------------------------
std::string almanacStateText(bool complete);  // at (11,4)
std::string requestingSvText(int sv);          // at (50,2)
std::string almanacPageText(int page);         // at (50,3)
// Those two as the deferrable writes at their places.
ScreenText requestingSvStatus(int sv);
ScreenText almanacPageStatus(int page);
// "No data from sensor (n s)", n held to kNoDataMostSeconds.
std::string noDataText(int seconds);
inline constexpr const char* kLevelRequestError = "Level Req Handle Err..";
inline constexpr const char* kNoSatellites = "Satellites Seen : 0   ";
inline constexpr const char* kCommunicationTimeout = "Communication Time-Out";
inline constexpr const char* kAlmanacUtcRequested = "Alm UTC Page Requested ";
inline constexpr const char* kAlmanacIonRequested = "Alm Ion Page Requested ";
inline constexpr const char* kHealthRequested = "Health Page Requested  ";
inline constexpr const char* kAlmanacNotAvailable = "Almanac Not Available..";   // edition 1.06
inline constexpr const char* kAlmanacLoadCompleted = "Almanac Load Completed ";  // edition 1.06
inline constexpr const char* kAlmanacLoadAborted = "Almanac Load Aborted...";    // edition 1.06
inline constexpr const char* kLocationLogged = "Location Logged ";
inline constexpr int kLoggedNoticeWidth = 16;
std::string blanks(int count);
// printf into a string (at most 127 characters).
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// ---- the satellite table --------------------------------------------------------------
struct SatelliteEntry {
  uint8_t sv = 0;
  float elevation = 0;  // degrees
  float level = 0;
  friend bool operator==(const SatelliteEntry&, const SatelliteEntry&) = default;
};

// The table's texts for `count` entries: each listed entry, then the
// remaining entries up to 12 blanked; only the entries whose bit is set in
// `rows` (entry i is bit i). They are deferrable.
inline constexpr unsigned kAllTableEntries = (1u << kTableEntries) - 1;
ScreenTexts satelliteTableTexts(const SatelliteEntry* entries, int count,
                                const SatelliteSelectionRecord& selection, unsigned rows = kAllTableEntries);

// ---- drawValues ------------------------------------------------------------------------
// What one drawValues call paints, given what the window holds.
struct DrawInput {
  bool logging = false;
  const SatelliteSelectionRecord* selection = nullptr;  // null: not read this time
  const ReceiverHealthRecord* health = nullptr;         // null: not read this time
  const PositionDisplayRecord* position = nullptr;      // null: no position read yet
  const CourseSpeedRecord* courseSpeed = nullptr;       // null: no velocity read yet
  // Old values: shown in the normal role with the stale mark beside the label.
  bool positionStale = false;
  bool courseSpeedStale = false;
  // Seconds without anything from the sensor; 0 blanks the notice.
  int noDataSeconds = 0;
  bool tableChanged = false;
  const SatelliteEntry* entries = nullptr;
  int satelliteCount = 0;
  // The selection the "=>" marker compares with (the last one read).
  const SatelliteSelectionRecord* markerSelection = nullptr;
};
// The parts of what drawValues paints, each formatted only when what it
// shows changed.
enum DrawPart : unsigned {
  kDrawLogging = 1u << 0,
  kDrawFixMode = 1u << 1,
  kDrawStatus = 1u << 2,
  kDrawPosition = 1u << 3,  // with its stale mark
  kDrawCourseSpeed = 1u << 4,  // with its stale mark
  kDrawNoData = 1u << 5,
  // Entry i of the satellite table is bit kDrawTableShift + i; drawn only
  // with `tableChanged`.
  kDrawTableShift = 6,
  kDrawTable = kAllTableEntries << kDrawTableShift,
  kDrawAll = ((1u << kDrawTableShift) - 1) | kDrawTable,
};
ScreenTexts drawValuesTexts(const DrawInput& in, unsigned parts = kDrawAll);

// What the last drawValues call drew from, by value. The values are drawn
// on every pass of the loop, mostly unchanged, and a finished satellite
// cycle mostly brings the table it had: a part whose input is the same
// would paint the same cells again, so it need not be formatted.
class DrawnValues {
 public:
  // The parts whose input in `in` differs from what they were drawn from
  // last (every part at the first call); the table's entries only when
  // `in` brings a table (`tableChanged`): all of the first, then each that
  // became listed or blank, holds other values or got or lost its marker.
  // Remembers `in`.
  unsigned changed(const DrawInput& in);

 private:
  // One entry of the table as it was drawn.
  struct DrawnEntry {
    bool listed = false;
    SatelliteEntry entry;
    bool marked = false;
    friend bool operator==(const DrawnEntry&, const DrawnEntry&) = default;
  };
  unsigned tableChanges(const DrawInput& in);

  bool drawn_ = false;
  bool logging_ = false;
  bool has_selection_ = false, has_health_ = false, has_position_ = false, has_course_speed_ = false;
  bool position_stale_ = false, course_speed_stale_ = false;
  int no_data_seconds_ = 0;
  SatelliteSelectionRecord selection_{};
  ReceiverHealthRecord health_{};
  PositionDisplayRecord position_{};
  CourseSpeedRecord course_speed_{};
  bool table_drawn_ = false;
  DrawnEntry table_[kTableEntries]{};
};

// ---- the window's cells ------------------------------------------------------------------
// What the window's interior shows: the labels, then every text written into
// the window since, each cell with its role. The widget paints it whole on
// every draw, so a redraw (a dialog closed over it, a move) loses nothing.
class WindowCells {
 public:
  static constexpr int kWidth = kWindowBounds.width();
  static constexpr int kHeight = kWindowBounds.height();

  WindowCells();
  // Writes a text at window coordinates; cells outside the interior are cut.
  // Returns whether any cell changed.
  bool put(const ScreenText& text);
  void put(const ScreenTexts& texts);
  char at(int x, int y) const;  // ' ' outside the interior
  Role roleAt(int x, int y) const;
  // `count` cells from (x,y), as a string.
  std::string text(int x, int y, int count) const;

 private:
  static bool inside(int x, int y);
  char cells_[kHeight][kWidth];
  Role roles_[kHeight][kWidth];
};

// Which of the window's writes reach the terminal at once. A deferrable text
// is held back and goes with the next flush something else asks for (a new
// value, the clock's second); the rest asks for a flush at the pass's end.
class FlushPacing {
 public:
  // A write that changed cells: whether to paint it now (else it is held).
  bool wrote(const ScreenText& text);
  // At the end of a pass: whether the terminal is to be updated.
  bool flushWanted(bool newSecond) const { return urgent_ || newSecond; }
  // At each flush: the held texts, to be painted first; starts afresh.
  ScreenTexts flushed();

 private:
  bool urgent_ = false;
  ScreenTexts held_;  // one per place, the last written
};

// Where the window's logic puts what it writes outside drawValues: texts
// into the window, and messages for the window's "Error" box.
class MonitorOutput {
 public:
  virtual ~MonitorOutput() = default;
  virtual void write(const ScreenText& text) = 0;
  virtual void errorBox(std::string_view pcText) = 0;
};

}  // namespace monitor
