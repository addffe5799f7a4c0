// The PC's date and time, read (local time for the screen, UTC for the
// sensor) and set (UTC) through one interface so tests can put a fake in
// place: tests never change the machine's clock.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

struct PcDateTime {
  int16_t year;        // e.g. 2026
  uint8_t month;       // 1..12
  uint8_t day;         // 1..31
  uint8_t hour;        // 0..23
  uint8_t minute;      // 0..59
  uint8_t second;      // 0..59
  uint8_t hundredths;  // 0..99
};

// A moment as the system clock counts it: seconds since 1970-01-01 00:00
// UTC and the nanoseconds into that second (0..999999999).
struct PcUtcTime {
  int64_t seconds;
  int32_t nanoseconds;
};

class PcClock {
 public:
  virtual ~PcClock() = default;
  // The current local date and time.
  virtual PcDateTime now() const = 0;
  // The current moment as the system clock keeps it, in UTC: what the sensor
  // is handed, whatever the time zone or the program's own offset.
  virtual PcUtcTime utcNow() const = 0;
  // Sets the clock to `utc`: the system keeps UTC, and its own time zone,
  // not the program's offset, makes the local time of it. Returns false and
  // fills `error` (when not null) with the system's reason if the clock was
  // not set, for example when the user lacks the right to set it.
  virtual bool setUtc(const PcUtcTime& utc, std::string* error) = 0;
};

// The clock the program uses: the system clock unless a test installed
// another one. pc_clock_install(nullptr) puts the system clock back.
PcClock& pc_clock();
void pc_clock_install(PcClock* clock);

// A clock that stands still in a UTC time zone; for tests. It keeps what it
// was set to.
class FakePcClock : public PcClock {
 public:
  explicit FakePcClock(const PcDateTime& t) : t_(t) {}
  PcDateTime now() const override { return t_; }
  PcUtcTime utcNow() const override {
    std::tm tm{};
    tm.tm_year = t_.year - 1900;
    tm.tm_mon = t_.month - 1;
    tm.tm_mday = t_.day;
    tm.tm_hour = t_.hour;
    tm.tm_min = t_.minute;
    tm.tm_sec = t_.second;
    return PcUtcTime{static_cast<int64_t>(timegm(&tm)), t_.hundredths * 10'000'000};
  }
  bool setUtc(const PcUtcTime& utc, std::string* error) override {
    if (refuse_) {
      if (error) *error = "Operation not permitted";
      return false;
    }
    set_to_ = utc;
    ++sets_;
    return true;
  }
  void refuse(bool r) { refuse_ = r; }
  int sets() const { return sets_; }
  const PcUtcTime& setTo() const { return set_to_; }

 private:
  PcDateTime t_;
  PcUtcTime set_to_{};
  bool refuse_ = false;
  int sets_ = 0;
};
