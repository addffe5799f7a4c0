/*
 * Turns the system's real-time clock into local calendar fields and back, and lets another clock
 * stand in for it. Callers reach either one through pc_clock(), which picks at each call. Only the
 * pointer of an installed clock is kept, so its owner must keep it alive until it is replaced.
 */
#include "platform/pc_clock.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

class SystemPcClock : public PcClock {
 public:
  PcDateTime now() const override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Asked on every pass of the loop: the calendar is worked out once a second.
    thread_local time_t seen = -1;
    // One cache per thread, so no lock is needed.
    thread_local std::tm tm{};
    if (ts.tv_sec != seen) {
      localtime_r(&ts.tv_sec, &tm);
      seen = ts.tv_sec;
    }
    // tm counts years from 1900 and months from 0: 126 and 0 become 2026 and 1. 987654321 ns give
    // 98 hundredths.
    return PcDateTime{static_cast<int16_t>(tm.tm_year + 1900), static_cast<uint8_t>(tm.tm_mon + 1),
                      static_cast<uint8_t>(tm.tm_mday),        static_cast<uint8_t>(tm.tm_hour),
                      static_cast<uint8_t>(tm.tm_min),         static_cast<uint8_t>(tm.tm_sec),
                      static_cast<uint8_t>(ts.tv_nsec / 10000000)};
  }

  bool set(const PcDateTime& t, std::string* error) override {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    // Lets mktime find out whether summer time applies on that date; 0 would shift summer times by
    // an hour.
    tm.tm_isdst = -1;
    const time_t secs = mktime(&tm);
    if (secs == static_cast<time_t>(-1)) {
      if (error) *error = "Invalid date or time";
      return false;
    }
    const timespec ts{secs, static_cast<long>(t.hundredths) * 10000000L};
    if (clock_settime(CLOCK_REALTIME, &ts) != 0) {
      if (error) *error = std::strerror(errno);
      return false;
    }
    return true;
  }
};

SystemPcClock system_clock;
PcClock* installed = nullptr;

}  // namespace

PcClock& pc_clock() { return installed ? *installed : system_clock; }

void pc_clock_install(PcClock* clock) { installed = clock; }
