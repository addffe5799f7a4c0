#include "app/settings_logic.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sensor/convert.h"

int16_t parseLogIntervalText(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (end == text) return 0;
  if (v > INT16_MAX) return INT16_MAX;
  if (v < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(v);
}

PcDateTime localClockFromGps(const GpsTimeRecord& gps, int16_t offsetHours, int16_t offsetMinutes) {
  DateTimeRecord utc{};
  std::memcpy(&utc.gps, &gps, sizeof gps);
  gps_utc_date_time(&utc, &utc);
  // The time of day from the whole seconds, with the fraction added back,
  // so 23:59:59.5 stays on its day instead of rounding up to the next
  // minute (the date above is counted the same way, from whole days).
  double t = static_cast<double>(gps.time_of_week) - static_cast<double>(gps.utc_offset);
  if (t < 0) t += GPS_SECONDS_PER_WEEK;
  if (!std::isfinite(t)) t = 0;
  const double whole_t = std::floor(t);
  gps_time_of_day(&utc.time, static_cast<float>(whole_t));
  const auto n = static_cast<int32_t>(whole_t);
  utc.time.seconds = static_cast<float>(n % 60) + static_cast<float>(t - whole_t);
  const TimeOffset offset{offsetHours, offsetMinutes};
  DateTimeRecord local{};
  gps_utc_to_local(&local, &utc, &offset);
  const float secs = local.time.seconds;
  const int whole = static_cast<int>(secs);
  const int hundredths = static_cast<int>((secs - static_cast<float>(whole)) * 100.0f);
  return PcDateTime{local.year,
                    static_cast<uint8_t>(local.month),
                    static_cast<uint8_t>(local.day),
                    static_cast<uint8_t>(local.time.hours),
                    static_cast<uint8_t>(local.time.minutes),
                    static_cast<uint8_t>(whole),
                    static_cast<uint8_t>(hundredths)};
}
