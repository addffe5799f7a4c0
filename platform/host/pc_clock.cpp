/*
 * Serves the machine's real-time clock as local calendar time or raw UTC, and routes callers to a
 * substitute clock while one is installed.
 */
#include "platform/host/pc_clock.h"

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
    // Kept per thread, so threads never share a half-written calendar and no lock is needed.
    thread_local std::tm tm{};
    if (ts.tv_sec != seen) {
      localtime_r(&ts.tv_sec, &tm);
      seen = ts.tv_sec;
    }
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 0 give January 2026. The hundredths
    // come from the fresh reading, not the cached calendar: 987654321 ns gives 98.
    return PcDateTime{static_cast<int16_t>(tm.tm_year + 1900), static_cast<uint8_t>(tm.tm_mon + 1),
                      static_cast<uint8_t>(tm.tm_mday),        static_cast<uint8_t>(tm.tm_hour),
                      static_cast<uint8_t>(tm.tm_min),         static_cast<uint8_t>(tm.tm_sec),
                      static_cast<uint8_t>(ts.tv_nsec / 10000000)};
  }

  PcUtcTime utcNow() const override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return PcUtcTime{static_cast<int64_t>(ts.tv_sec), static_cast<int32_t>(ts.tv_nsec)};
  }

  bool setUtc(const PcUtcTime& utc, std::string* error) override {
    const timespec ts{static_cast<time_t>(utc.seconds), static_cast<long>(utc.nanoseconds)};
    if (clock_settime(CLOCK_REALTIME, &ts) != 0) {
      if (error) *error = std::strerror(errno);
      return false;
    }
    return true;
  }
};

SystemPcClock system_clock;
// Borrowed, never deleted here: an installed clock must outlive its use.
PcClock* installed = nullptr;

}  // namespace

PcClock& pc_clock() { return installed ? *installed : system_clock; }

void pc_clock_install(PcClock* clock) { installed = clock; }
