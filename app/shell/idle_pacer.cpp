/*
 * Turns changes of the clock text into countdown steps, and decides how long a second's terminal
 * update waits for a position. The countdowns move per call of IdlePacer::second, not by measured
 * time. SecondFlush keeps its own state and predicts from the previous position's timing.
 */
#include "app/shell/idle_pacer.h"

#include <cstring>

void IdlePacer::reset() {
  satellite_countdown_ = kSatellitePeriod;
  satellite_timeouts_ = 0;
  almanac_countdown_ = kAlmanacPeriod;
  last_clock_text_[0] = '\0';
}

bool IdlePacer::newSecond(const char* timeOfDay) {
  if (std::strncmp(timeOfDay, last_clock_text_, sizeof last_clock_text_ - 1) == 0) return false;
  std::strncpy(last_clock_text_, timeOfDay, sizeof last_clock_text_ - 1);
  last_clock_text_[sizeof last_clock_text_ - 1] = '\0';
  return true;
}

SecondSteps IdlePacer::second(bool satelliteCycleIdle) {
  SecondSteps steps;
  if (satelliteCycleIdle) {
    satellite_countdown_ = kSatellitePeriod;
    satellite_timeouts_ = 0;
    steps.startSatelliteCycle = true;
  }
  // A cycle started in this call already loses one here, 15 to 14, so its first time-out comes 14
  // calls later.
  if (--satellite_countdown_ == 0) {
    satellite_countdown_ = kSatellitePeriod;
    steps.satelliteTimeout = ++satellite_timeouts_;
  }
  // Tested before the decrement: the call at count 1 both aborts and starts a load.
  steps.abortAlmanacLoad = almanac_countdown_ < kAlmanacAbortBelow;
  if (--almanac_countdown_ == 0) {
    almanac_countdown_ = kAlmanacPeriod;
    steps.startAlmanacLoad = true;
  }
  return steps;
}

// ---- SecondFlush ----------------------------------------------------------------------------

namespace {

// A position this much after the one before is a sensor still sending.
constexpr std::chrono::milliseconds kPositionsStill{1500};

}  // namespace

std::chrono::milliseconds SecondFlush::second(Clock::time_point now) {
  seen_second_ = true;
  second_at_ = now;
  pending_ = true;
  // A position 30 ms after its second is 970 ms old at the next, so that one waits.
  const bool wait = follows_ && seen_position_ && now - position_at_ < kPositionsStill;
  hold_until_ = wait ? now + kPositionWait : now;
  return wait ? kPositionWait : std::chrono::milliseconds{0};
}

void SecondFlush::position(Clock::time_point now) {
  follows_ = seen_second_ && now - second_at_ <= kPositionWait;
  seen_position_ = true;
  position_at_ = now;
}
