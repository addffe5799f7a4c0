// Time and coordinate conversions: GPS time to time of day and calendar date
// and back, local time offsets, radians to degrees and minutes, course and
// speed from velocity, magnetic course from the built-in variation grid.
//
// No conversion fails: every input yields a result (non-finite or far
// out-of-range values are taken as the nearest representable ones, never as
// undefined integer conversions). Dates follow the Gregorian calendar in
// both directions from GPS day 0 (Sunday 1980-01-06); GPS week numbers are
// signed 16-bit. Destination and source may be the same record where noted.
#pragma once

#include <cstdint>

#include "sensor/display_records.h"

// ---- constants ---------------------------------------------------------------
inline constexpr double GPS_SECONDS_PER_DAY = 86400.0;
inline constexpr double GPS_SECONDS_PER_WEEK = 604800.0;
inline constexpr double GPS_PI = 3.1415926535898;
inline constexpr double GPS_DEG_PER_RAD = 57.2957795130822;
inline constexpr double GPS_ARCMIN_PER_RAD = 3437.74677078493;
inline constexpr double GPS_RAD_PER_DEG = 0.0174532925199433;
inline constexpr double GPS_TWO_PI = 6.2831853071796;
inline constexpr double GPS_COURSE_SPEED_MIN = 5.0;  // metres per second
inline constexpr double GPS_VARIATION_LAT_LIMIT = 1.3962546749492069;  // radians, 79.9995 degrees
inline constexpr double GPS_VARIATION_GRID_SCALE = 5.72957795130822;  // grid steps per radian

// Magnetic variation in whole degrees, east positive. Row r is latitude
// -80 + 10 r degrees, column c longitude 10 c degrees east.
inline constexpr int GPS_VARIATION_ROWS = 17;
inline constexpr int GPS_VARIATION_COLUMNS = 36;
extern const int16_t variation_grid[GPS_VARIATION_ROWS][GPS_VARIATION_COLUMNS];

// Day names by TimeOfDay::day ("SUN" .. "SAT"); "???" for a day above 6.
const char* gps_day_name(uint8_t day);

// ---- time --------------------------------------------------------------------
// Time of day and day of week of `t` seconds into the GPS week. Day, hours
// and minutes come from the whole seconds of t, the seconds (with their
// fraction) from t itself, so all parts agree.
void gps_time_of_day(TimeOfDay* dst, float t);

// Year, month and day of GPS week `week`, `t` seconds into it (only the date
// fields of `dst` are written).
void gps_week_to_date(DateTimeRecord* dst, int16_t week, float t);

// UTC date and time of day of the GpsTimeRecord of `src` (UTC = GPS time -
// UTC offset). `dst` may be `src`; its GpsTimeRecord becomes src's.
void gps_utc_date_time(DateTimeRecord* dst, const DateTimeRecord* src);

// Week and time of week of the date and time of `src`; only those two fields
// of `dst` are written (its UTC offset is not). A date beyond what a signed
// 16-bit week can hold gets the nearest week (-32768 or 32767).
void gps_date_time_to_gps(GpsTimeRecord* dst, const DateTimeRecord* src);

// Applies `offset` (within +-23:59) to a time of day; `dst` may be `src`.
// Returns the day change: -1, 0 or +1 (the day of week moves along).
int16_t gps_offset_time_of_day(TimeOfDay* dst, const TimeOfDay* src, const TimeOffset* offset);

// Days from 1970-01-01 of the Gregorian date year-month-day (valid for any
// year; negative before 1970). No error return.
int64_t gps_days_from_civil(int64_t year, int64_t month, int64_t day);

// Moves the date of `src` by `change` (-1, 0 or +1) days into `dst`, which
// may be `src`; the other fields are copied.
void gps_date_add_days(DateTimeRecord* dst, const DateTimeRecord* src, int16_t change);

// Local = UTC + offset, and back; the date moves with a day change. `dst`
// may be `src`; the other fields are copied.
void gps_utc_to_local(DateTimeRecord* dst, const DateTimeRecord* src, const TimeOffset* offset);
void gps_local_to_utc(DateTimeRecord* dst, const DateTimeRecord* src, const TimeOffset* offset);

// ---- angles, course and speed ---------------------------------------------------
void gps_rad_to_degmin(DegMin* dst, double radians);

// `src` rounded to `decimals` places of minutes for display, the carry
// taken into the degrees (so 9 degrees 59.99999 minutes shows as 10 degrees
// 0.0000, never as 60.0000 minutes); same sign rules as DegMin. `dst` may be
// `src`.
void gps_degmin_round(DegMin* dst, const DegMin* src, int decimals);

// Degrees/minutes of latitude and longitude and the time of fix of `src`,
// which may be dst's own PositionRecord (else it is copied there first).
void gps_position_display(PositionDisplayRecord* dst, const PositionRecord* src);

// What the course conversion remembers from one velocity to the next: below
// 5 m/s (or standing still) edition 1.08 keeps the last course instead of
// one computed from noise. Owned by the caller, one per stream of
// velocities; a new one holds 0 until the first movement. Edition 1.06 does
// not use it.
struct CourseMemory {
  double last_course = 0.0;  // radians, 0 <= c < 2 pi
};

// True course, speed over ground and time of fix of `src`, which may be
// dst's own VelocityRecord. The magnetic course starts equal to the true
// course. Below 5 m/s the course is memory's last course (edition 1.08);
// the course computed is stored back into `memory` (never null).
void gps_course_speed(CourseSpeedRecord* dst, const VelocityRecord* src, CourseMemory* memory);

// Magnetic course from the true course and `lat_lon` (latitude, longitude in
// radians): GPS_MAG_OUTSIDE_GRID beyond +-79.9995 degrees latitude or for a
// latitude that is not a number.
void gps_magnetic_course(CourseSpeedRecord* record, const double* lat_lon);

// Magnetic variation at `lat_lon` in radians, east positive (bilinear in
// the grid; latitudes beyond the grid take its edge rows).
void gps_magnetic_variation(const double* lat_lon, double* variation);
