// Display records: the sensor's time and angle units turned into what the
// screen and the log show. Each wider record begins with the decoded sensor
// record it was made from. Included at the end of sensor/records.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sensor/records.h"

#pragma pack(push, 1)

// Time of day of a time into the GPS week.
struct TimeOfDay {
  int16_t hours;    // 0..23
  int16_t minutes;  // 0..59
  float seconds;    // 0 <= s < 60, with fraction
  uint8_t day;      // day of week, 0 = Sunday ... 6 = Saturday
};

// An angle in whole degrees (truncated toward zero) and minutes of arc with
// the angle's sign; below one degree the degrees are 0 and only the minutes
// carry the sign.
struct DegMin {
  int16_t degrees;
  double minutes;
};

// Local time = UTC + offset; hours and minutes each signed.
struct TimeOffset {
  int16_t hours;
  int16_t minutes;
};

struct PositionDisplayRecord {
  PositionRecord position;
  DegMin latitude;
  DegMin longitude;
  TimeOfDay time_of_fix;  // not corrected by the UTC offset
};

// Magnetic course markers: no position was available / outside the grid.
inline constexpr float GPS_MAG_NO_POSITION = -1.0f;
inline constexpr float GPS_MAG_OUTSIDE_GRID = -90.0f;

struct CourseSpeedRecord {
  VelocityRecord velocity;
  float true_course;      // degrees, 0 <= c < 360
  float magnetic_course;  // degrees, or one of the markers above
  float speed;            // over ground, metres per second
  TimeOfDay time_of_fix;
};

struct DateTimeRecord {
  GpsTimeRecord gps;
  int16_t year;   // e.g. 1992
  int16_t month;  // 1..12
  int16_t day;    // 1..31
  TimeOfDay time;
};

#pragma pack(pop)

static_assert(sizeof(TimeOfDay) == 9);
static_assert(offsetof(TimeOfDay, minutes) == 2);
static_assert(offsetof(TimeOfDay, seconds) == 4);
static_assert(offsetof(TimeOfDay, day) == 8);
static_assert(sizeof(DegMin) == 10);
static_assert(offsetof(DegMin, minutes) == 2);
static_assert(sizeof(TimeOffset) == 4);
static_assert(sizeof(PositionDisplayRecord) == 36 + 10 + 10 + 9);
static_assert(offsetof(PositionDisplayRecord, latitude) == 36);
static_assert(offsetof(PositionDisplayRecord, longitude) == 46);
static_assert(offsetof(PositionDisplayRecord, time_of_fix) == 56);
static_assert(sizeof(CourseSpeedRecord) == 20 + 12 + 9);
static_assert(offsetof(CourseSpeedRecord, true_course) == 20);
static_assert(offsetof(CourseSpeedRecord, magnetic_course) == 24);
static_assert(offsetof(CourseSpeedRecord, speed) == 28);
static_assert(offsetof(CourseSpeedRecord, time_of_fix) == 32);
static_assert(sizeof(DateTimeRecord) == 10 + 6 + 9);
static_assert(offsetof(DateTimeRecord, year) == 10);
static_assert(offsetof(DateTimeRecord, month) == 12);
static_assert(offsetof(DateTimeRecord, day) == 14);
static_assert(offsetof(DateTimeRecord, time) == 16);
