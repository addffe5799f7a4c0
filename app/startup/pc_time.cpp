// The PC clock as the start-up reads it: as GPS time for the sensor, and in
// whole seconds for the waits.
#include <time.h>

#include <ctime>

#include "app/startup/startup.h"
#include "platform/pc/line.h"
#include "platform/host/pc_clock.h"
#include "sensor/convert.h"

namespace {

int64_t wholeSeconds(const PcDateTime& t) {
  return gps_days_from_civil(t.year, t.month, t.day) * 86400 + t.hour * 3600L + t.minute * 60L +
         t.second;
}

}  // namespace

// Sleeps to each change of the second in the thread's wait, which a stop
// signal cuts short.
void waitClockSeconds(int seconds, const std::atomic<bool>& stop) {
  const int64_t start = wholeSeconds(pc_clock().now());
  for (;;) {
    const PcDateTime now = pc_clock().now();
    if (stop.load() || wholeSeconds(now) - start >= seconds) return;
    // Just past the change: the clock counts in hundredths.
    pc_wait(nullptr, 0, (100 - now.hundredths) * 10 + 1);
  }
}

// The system clock keeps UTC: the program's offset is only for what is shown.
void pcClockToGpsTime(GpsTimeRecord* time) {
  const PcUtcTime now = pc_clock().utcNow();
  const time_t seconds = static_cast<time_t>(now.seconds);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  DateTimeRecord utc{};
  utc.year = static_cast<int16_t>(tm.tm_year + 1900);
  utc.month = static_cast<int16_t>(tm.tm_mon + 1);
  utc.day = static_cast<int16_t>(tm.tm_mday);
  utc.time.day = static_cast<uint8_t>(tm.tm_wday);  // 0 = Sunday
  utc.time.hours = static_cast<int16_t>(tm.tm_hour);
  utc.time.minutes = static_cast<int16_t>(tm.tm_min);
  utc.time.seconds = static_cast<float>(tm.tm_sec + now.nanoseconds / 1e9);
  *time = GpsTimeRecord{};
  gps_date_time_to_gps(time, &utc);
}
