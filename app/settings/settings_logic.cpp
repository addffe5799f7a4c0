/*
 * Checks a typed log interval, and turns a GPS week and time of week into UTC seconds and
 * nanoseconds and those into the warning's text. No state is shared. SettingsCommands::setClock
 * converts twice, the second time adding how long the box stood open.
 */
#include "app/settings/settings_logic.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "sensor/convert.h"

IntervalText parseLogIntervalText(const std::string& text, int16_t* seconds) {
  std::size_t at = text.find_first_not_of(" \t");
  if (at == std::string::npos) at = text.size();
  const bool sign = at < text.size() && (text[at] == '+' || text[at] == '-');
  const std::size_t digits = sign ? at + 1 : at;
  if (digits >= text.size() || text[digits] < '0' || text[digits] > '9') {
    *seconds = 0;
    return IntervalText::kNoNumber;
  }
  // Tested after the digit check, so a lone minus is kNoNumber while -0 is refused.
  if (text[at] == '-') return IntervalText::kRefused;
  long value = 0;
  std::size_t end = digits;
  for (; end < text.size() && text[end] >= '0' && text[end] <= '9'; ++end) {
    value = value * 10 + (text[end] - '0');
    // Checked at each digit, so value never passes 327679 and cannot overflow.
    if (value > INT16_MAX) return IntervalText::kRefused;
  }
  if (text.find_first_not_of(" \t", end) != std::string::npos) return IntervalText::kRefused;
  *seconds = static_cast<int16_t>(value);
  return IntervalText::kWhole;
}

PcUtcTime utcClockFromGps(const GpsTimeRecord& gps, double later) {
  constexpr int64_t kDay = 86400;
  const int64_t weekStart = (gps_days_from_civil(1980, 1, 6) + int64_t{7} * gps.week) * kDay;
  // In double: a float's 24 bits would lose the hundredths of the week.
  const double intoWeek = static_cast<double>(gps.time_of_week) - gps.utc_offset + later;
  // Floor, not truncation: -0.25 gives -1 and a fraction of 0.75, so nanos is never negative.
  const double whole = std::floor(intoWeek);
  int32_t nanos = static_cast<int32_t>(std::llround((intoWeek - whole) * 1e9));
  int64_t seconds = weekStart + static_cast<int64_t>(whole);
  // A fraction just under 1 can round up to 1000000000, which carries into seconds.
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
  // tm_year counts from 1900, tm_mon from 0.
  std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d UTC", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return std::string("PC clock will now be set to ") + when +
         " from GPS time. Press Esc if you do not want to set PC clock.";
}
