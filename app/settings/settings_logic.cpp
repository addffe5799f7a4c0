/*
 * Reads the typed log interval as a 16-bit number, and turns a GPS time into the PC clock's local
 * date and time by way of UTC; neither function keeps state between calls.
 */
#include "app/settings/settings_logic.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "sensor/convert.h"

int16_t parseLogIntervalText(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str()) return 0;
  // Clamping comes before the narrowing cast: "70000" gives 32767, where the cast alone would wrap
  // to 4464.
  if (v > INT16_MAX) return INT16_MAX;
  if (v < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(v);
}

PcDateTime localClockFromGps(const GpsTimeRecord& gps, int16_t offsetHours, int16_t offsetMinutes) {
  DateTimeRecord utc{};
  // The next call has utc as both source and result, so the GPS part must be in place first.
  std::memcpy(&utc.gps, &gps, sizeof gps);
  gps_utc_date_time(&utc, &utc);
  const TimeOffset offset{offsetHours, offsetMinutes};
  DateTimeRecord local{};
  gps_utc_to_local(&local, &utc, &offset);
  const float secs = local.time.seconds;
  const int whole = static_cast<int>(secs);
  // Seconds of 12.75 give whole 12 and hundredths 75.
  const int hundredths = static_cast<int>((secs - static_cast<float>(whole)) * 100.0f);
  return PcDateTime{local.year,
                    static_cast<uint8_t>(local.month),
                    static_cast<uint8_t>(local.day),
                    static_cast<uint8_t>(local.time.hours),
                    static_cast<uint8_t>(local.time.minutes),
                    static_cast<uint8_t>(whole),
                    static_cast<uint8_t>(hundredths)};
}
