#include "app/settings/settings_logic.h"

#include <climits>
#include <cstring>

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
  if (text[at] == '-') return IntervalText::kRefused;
  long value = 0;
  std::size_t end = digits;
  for (; end < text.size() && text[end] >= '0' && text[end] <= '9'; ++end) {
    value = value * 10 + (text[end] - '0');
    if (value > INT16_MAX) return IntervalText::kRefused;
  }
  if (text.find_first_not_of(" \t", end) != std::string::npos) return IntervalText::kRefused;
  *seconds = static_cast<int16_t>(value);
  return IntervalText::kWhole;
}

PcDateTime localClockFromGps(const GpsTimeRecord& gps, int16_t offsetHours, int16_t offsetMinutes) {
  DateTimeRecord utc{};
  std::memcpy(&utc.gps, &gps, sizeof gps);
  gps_utc_date_time(&utc, &utc);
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
