#include "app/settings/settings_logic.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "sensor/convert.h"

int16_t parseLogIntervalText(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str()) return 0;
  if (v > INT16_MAX) return INT16_MAX;
  if (v < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(v);
}

PcUtcTime utcClockFromGps(const GpsTimeRecord& gps, double later) {
  constexpr int64_t kDay = 86400;
  const int64_t weekStart = (gps_days_from_civil(1980, 1, 6) + int64_t{7} * gps.week) * kDay;
  // In double: a float's 24 bits would lose the hundredths of the week.
  const double intoWeek = static_cast<double>(gps.time_of_week) - gps.utc_offset + later;
  const double whole = std::floor(intoWeek);
  int32_t nanos = static_cast<int32_t>(std::llround((intoWeek - whole) * 1e9));
  int64_t seconds = weekStart + static_cast<int64_t>(whole);
  if (nanos >= 1'000'000'000) {
    nanos -= 1'000'000'000;
    ++seconds;
  }
  return PcUtcTime{seconds, nanos};
}

std::string setClockWarning(const PcUtcTime& t) {
  const time_t secs = static_cast<time_t>(t.seconds);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char when[48];
  std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d UTC", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return std::string("PC clock will now be set to ") + when +
         " from GPS time. Press Esc if you do not want to set PC clock.";
}
