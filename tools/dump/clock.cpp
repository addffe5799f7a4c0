#include "tools/dump/clock.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "sensor/convert.h"

namespace {

struct LeapStep {
  int16_t year, month, day;  // from this date (UTC) on
  int offset;                // GPS - UTC, seconds
};
// | from | GPS-UTC |
constexpr LeapStep kLeapSteps[] = {
    {1980, 1, 6, 0},   {1981, 7, 1, 1},   {1982, 7, 1, 2},   {1983, 7, 1, 3},
    {1985, 7, 1, 4},   {1988, 1, 1, 5},   {1990, 1, 1, 6},   {1991, 1, 1, 7},
    {1992, 7, 1, 8},   {1993, 7, 1, 9},   {1994, 7, 1, 10},  {1996, 1, 1, 11},
    {1997, 7, 1, 12},  {1999, 1, 1, 13},  {2006, 1, 1, 14},  {2009, 1, 1, 15},
    {2012, 7, 1, 16},  {2015, 7, 1, 17},  {2017, 1, 1, 18},
};
constexpr int kLeapCount = static_cast<int>(sizeof kLeapSteps / sizeof kLeapSteps[0]);

int32_t week_of(int16_t year, int16_t month, int16_t day) {
  DateTimeRecord d{};
  d.year = year;
  d.month = month;
  d.day = day;
  GpsTimeRecord g{};
  gps_date_time_to_gps(&g, &d);
  return g.week;
}

// Whether GPS-UTC was `offset` seconds at some time in week `week`.
bool offset_fits(int32_t week, int offset) {
  for (int i = 0; i < kLeapCount; ++i) {
    if (kLeapSteps[i].offset != offset) continue;
    const LeapStep& s = kLeapSteps[i];
    const int32_t first = week_of(s.year, s.month, s.day);
    if (i + 1 == kLeapCount) return week >= first;
    const LeapStep& n = kLeapSteps[i + 1];
    return week >= first && week <= week_of(n.year, n.month, n.day);
  }
  return false;
}

// Offsets that are not a whole number of seconds say nothing of the era.
int whole_offset(float utc_offset) {
  if (!std::isfinite(utc_offset) || utc_offset < 0 || utc_offset > 255) return -1;
  const float r = std::round(utc_offset);
  return std::fabs(utc_offset - r) < 0.001f ? static_cast<int>(r) : -1;
}

}  // namespace

int32_t dump_reference_week() { return week_of(2024, 1, 1); }

int32_t dump_resolve_week(int16_t week, float utc_offset) {
  if (week < 0 || week >= 1024) return week;
  const int32_t reference = dump_reference_week();
  const int offset = whole_offset(utc_offset);
  int32_t best = -1, best_fit = -1;
  for (int32_t c = week; c <= INT16_MAX; c += 1024) {
    if (best < 0 || std::abs(c - reference) < std::abs(best - reference)) best = c;
    if (offset >= 0 && offset_fits(c, offset) &&
        (best_fit < 0 || std::abs(c - reference) < std::abs(best_fit - reference)))
      best_fit = c;
  }
  return best_fit >= 0 ? best_fit : best;
}

void dump_clock_update(DumpClock* clock, const GpsTimeRecord& time) {
  clock->known = true;
  clock->received_week = time.week;
  clock->week = dump_resolve_week(time.week, time.utc_offset);
  clock->time_of_week = time.time_of_week;
  clock->utc_offset = time.utc_offset;
  const bool believable = std::isfinite(time.utc_offset) && time.utc_offset >= 0 &&
                          time.utc_offset < 256;
  // No leap second had happened before 1981-07-01: only then is 0 an offset.
  clock->utc = believable && (time.utc_offset > 0 || clock->week < week_of(1981, 7, 1));
}

const char* dump_clock_scale(const DumpClock& clock) {
  if (!clock.known) return "unknown";
  return clock.utc ? "UTC" : "GPS";
}

namespace {

// `subtract`: the offset is taken off (GPS time to UTC); `utc`: the time is
// UTC once printed.
bool iso_of(const DumpClock& clock, double tow, bool subtract, bool utc, char* out, size_t size) {
  if (size) out[0] = '\0';
  // Only a time inside a week is a time of week (a damaged packet gives any
  // number).
  if (!clock.known || !std::isfinite(tow) || tow < 0 || tow >= GPS_SECONDS_PER_WEEK) return false;
  // A time of week more than half a week away from the time packet's lies
  // in the neighbouring week.
  int32_t week = clock.week;
  const double apart = tow - clock.time_of_week;
  if (apart > GPS_SECONDS_PER_WEEK / 2) week -= 1;
  if (apart < -GPS_SECONDS_PER_WEEK / 2) week += 1;
  if (week < 0 || week > INT16_MAX) return false;
  DateTimeRecord d{};
  d.gps.time_of_week = static_cast<float>(tow);
  d.gps.week = static_cast<int16_t>(week);
  d.gps.utc_offset = subtract ? clock.utc_offset : 0.0f;
  gps_utc_date_time(&d, &d);
  long ms = std::lround(static_cast<double>(d.time.seconds) * 1000.0);
  if (ms > 59999) ms = 59999;  // the seconds stay below 60, also when rounded
  if (ms < 0) ms = 0;
  if (d.year < 1980 || d.year > 9999) return false;
  std::snprintf(out, size, "%04d-%02d-%02dT%02d:%02d:%02ld.%03ld%s", d.year, d.month, d.day,
                d.time.hours, d.time.minutes, ms / 1000, ms % 1000, utc ? "Z" : "");
  return true;
}

}  // namespace

bool dump_clock_iso(const DumpClock& clock, double tow, char* out, size_t size) {
  return iso_of(clock, tow, clock.utc, clock.utc, out, size);
}

bool dump_clock_iso_utc(const DumpClock& clock, double utc_tow, char* out, size_t size) {
  return iso_of(clock, utc_tow, false, true, out, size);
}
