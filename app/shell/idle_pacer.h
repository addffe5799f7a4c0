// The application's once-per-second pacing: when the clock's second has
// changed, and what that second asks of the monitor window (the satellite
// cycle and the almanac load with their countdowns). Plain values in and
// out: the application reads the window's state, asks the pacer and then
// drives the window, the clock and the logging step itself.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/edition.h"

inline constexpr int16_t kSatellitePeriod = 15;  // seconds
inline constexpr int16_t kAlmanacPeriod = 60;    // seconds
// A load is cut off while the almanac countdown is below this.
inline constexpr int16_t kAlmanacAbortBelow = fd::kEdition106 ? 20 : 15;

// What a new second asks of the monitor window, in this order: the
// satellite cycle started, its time-out, the almanac load cut off, a load
// started.
struct SecondSteps {
  bool startSatelliteCycle = false;
  int16_t satelliteTimeout = 0;  // 0: none; else the time-outs of this cycle so far
  bool abortAlmanacLoad = false;
  bool startAlmanacLoad = false;
};

class IdlePacer {
 public:
  IdlePacer() { reset(); }
  // The start-up values: satellite countdown 15, almanac countdown 60, no
  // clock text seen yet.
  void reset();

  // The time of day now ("hh:mm:ss"): true when it differs from the last
  // one seen, i.e. a new second began (also at the first call).
  bool newSecond(const char* timeOfDay);
  // Once per new second, after the clock and the logging step, with
  // whether the satellite cycle is idle: moves the countdowns.
  SecondSteps second(bool satelliteCycleIdle);

  int16_t satelliteCountdown() const { return satellite_countdown_; }
  int16_t satelliteTimeoutCount() const { return satellite_timeouts_; }
  int16_t almanacCountdown() const { return almanac_countdown_; }

 private:
  int16_t satellite_countdown_ = kSatellitePeriod;
  int16_t satellite_timeouts_ = 0;
  int16_t almanac_countdown_ = kAlmanacPeriod;
  char last_clock_text_[9] = {};
};

// When a new second's terminal update goes out. The clock's second and the
// sensor's position would each cost the terminal an update of its own; a
// position that comes within kPositionWait after the second (as a sensor
// that sends on its whole seconds does) goes out with the clock in one
// update, the clock at most that late. Whether a position is due is
// learned from the last one: it came that soon after its second, and about
// a second ago.
class SecondFlush {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kPositionWait{40};

  // A new second began at `now`: how long its update may wait for the
  // position (zero: it goes out at once).
  std::chrono::milliseconds second(Clock::time_point now);
  // A position was read at `now`.
  void position(Clock::time_point now);
  // Whether a second's update has not gone out yet.
  bool pending() const { return pending_; }
  // Whether it waits for its position at `now`.
  bool holding(Clock::time_point now) const { return pending_ && now < hold_until_; }
  // Whether a second's update is due at `now` (it waited long enough).
  bool due(Clock::time_point now) const { return pending_ && now >= hold_until_; }
  // The terminal was updated.
  void flushed() { pending_ = false; }

 private:
  bool pending_ = false;  // a second's update has not gone out yet
  bool follows_ = false;  // the last position came within kPositionWait of its second
  bool seen_second_ = false, seen_position_ = false;
  Clock::time_point second_at_{}, position_at_{}, hold_until_{};
};
