// The application's idle processing: what runs on every idle call and what
// runs once per change of the clock's second, with its countdowns.
#pragma once

#include <cstdint>

#include "platform/edition.h"

// What the pacing drives (the application forwards to the monitor window,
// the clock view and the logging step).
class IdleTargets {
 public:
  virtual ~IdleTargets() = default;
  virtual void everyCall() = 0;  // processNotifications, drawValues, a log line waiting for its fix
  virtual void clockUpdate() = 0;
  virtual void loggingSecond() = 0;
  virtual bool satelliteCycleIdle() = 0;
  virtual void startSatelliteCycle() = 0;
  virtual void satelliteTimeout(int16_t periods) = 0;
  virtual void startAlmanacLoad() = 0;
  virtual void abortAlmanacLoad() = 0;
};

inline constexpr int16_t kSatellitePeriod = 15;  // seconds
inline constexpr int16_t kAlmanacPeriod = 60;    // seconds
// A load is cut off while the almanac countdown is below this.
inline constexpr int16_t kAlmanacAbortBelow = fd::kEdition106 ? 20 : 15;

class IdlePacer {
 public:
  IdlePacer() { reset(); }
  // The start-up values: satellite countdown 15, almanac countdown 60, no
  // clock text seen yet.
  void reset();

  // One idle call with the time of day now ("hh:mm:ss"). Returns true when
  // the once-per-second steps ran (the text differed from the last one).
  bool idle(const char* timeOfDay, IdleTargets& targets);

  int16_t satelliteCountdown() const { return satellite_countdown_; }
  int16_t satelliteTimeoutCount() const { return satellite_timeouts_; }
  int16_t almanacCountdown() const { return almanac_countdown_; }

 private:
  void satelliteStep(IdleTargets& targets);
  void almanacStep(IdleTargets& targets);

  int16_t satellite_countdown_ = kSatellitePeriod;
  int16_t satellite_timeouts_ = 0;
  int16_t almanac_countdown_ = kAlmanacPeriod;
  char last_clock_text_[9] = {};
};
