// The PC clock as the start-up reads it: as GPS time for the sensor, and in
// whole seconds for the waits.
#include <time.h>

#include "app/startup/startup.h"
#include "platform/pc_clock.h"
#include "sensor/convert.h"

namespace {

int64_t wholeSeconds(const PcDateTime& t) {
  return gps_days_from_civil(t.year, t.month, t.day) * 86400 + t.hour * 3600L + t.minute * 60L +
         t.second;
}

}  // namespace

// Sleeps to each change of the second (a stop signal cuts a sleep short).
void waitClockSeconds(int seconds, const std::atomic<bool>& stop) {
  const int64_t start = wholeSeconds(pc_clock().now());
  for (;;) {
    const PcDateTime now = pc_clock().now();
    if (stop.load() || wholeSeconds(now) - start >= seconds) return;
    // Just past the change: the clock counts in hundredths.
    const long ms = (100 - now.hundredths) * 10L + 1;
    const timespec pause{ms / 1000, (ms % 1000) * 1'000'000L};
    nanosleep(&pause, nullptr);
  }
}

void pcClockToGpsTime(GpsTimeRecord* time, const TimeOffset& offset) {
  const PcDateTime now = pc_clock().now();
  DateTimeRecord local{};
  local.year = now.year;
  local.month = now.month;
  local.day = now.day;
  local.time.hours = now.hour;
  local.time.minutes = now.minute;
  local.time.seconds = static_cast<float>(now.second + now.hundredths / 100.0);
  // Day of week, 0 = Sunday (1970-01-01 was a Thursday).
  const int64_t days = gps_days_from_civil(now.year, now.month, now.day);
  local.time.day = static_cast<uint8_t>(((days % 7) + 11) % 7);
  DateTimeRecord utc{};
  gps_local_to_utc(&utc, &local, &offset);
  *time = GpsTimeRecord{};
  gps_date_time_to_gps(time, &utc);
}
