// The PC's date and time (local time), read and set through one interface
// so tests can put a fake in place: tests never change the machine's clock.
#pragma once

#include <cstdint>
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

class PcClock {
 public:
  virtual ~PcClock() = default;
  // The current local date and time.
  virtual PcDateTime now() const = 0;
  // Sets the local date and time. Returns false and fills `error` (when not
  // null) with the system's reason if the clock was not set, for example
  // when the user lacks the right to set it.
  virtual bool set(const PcDateTime& t, std::string* error) = 0;
};

// The clock the program uses: the system clock unless a test installed
// another one. pc_clock_install(nullptr) puts the system clock back.
PcClock& pc_clock();
void pc_clock_install(PcClock* clock);

// A clock that stands still until told otherwise; for tests.
class FakePcClock : public PcClock {
 public:
  explicit FakePcClock(const PcDateTime& t) : t_(t) {}
  PcDateTime now() const override { return t_; }
  bool set(const PcDateTime& t, std::string* error) override {
    if (refuse_) {
      if (error) *error = "Operation not permitted";
      return false;
    }
    t_ = t;
    ++sets_;
    return true;
  }
  void refuse(bool r) { refuse_ = r; }
  int sets() const { return sets_; }

 private:
  PcDateTime t_;
  bool refuse_ = false;
  int sets_ = 0;
};
