/*
 * Paces the idle work by comparing the clock text with the last one seen: one target runs on each
 * call, the others at most once per new text. The two countdowns therefore count changes of the
 * text, not calls, and a skipped second is not made up.
 */
#include "app/monitor/idle_pacer.h"

#include <cstring>

void IdlePacer::reset() {
  satellite_countdown_ = kSatellitePeriod;
  satellite_timeouts_ = 0;
  almanac_countdown_ = kAlmanacPeriod;
  last_clock_text_[0] = '\0';
}

bool IdlePacer::idle(const char* timeOfDay, IdleTargets& targets) {
  targets.everyCall();
  if (std::strncmp(timeOfDay, last_clock_text_, sizeof last_clock_text_ - 1) == 0) return false;
  std::strncpy(last_clock_text_, timeOfDay, sizeof last_clock_text_ - 1);
  last_clock_text_[sizeof last_clock_text_ - 1] = '\0';
  targets.clockUpdate();
  targets.loggingSecond();
  satelliteStep(targets);
  almanacStep(targets);
  return true;
}

void IdlePacer::satelliteStep(IdleTargets& targets) {
  if (targets.satelliteCycleIdle()) {
    satellite_countdown_ = kSatellitePeriod;
    satellite_timeouts_ = 0;
    targets.startSatelliteCycle();
  }
  // A cycle started in this same step leaves 14, so its first timeout comes 14 steps later, and
  // further ones every 15 while it stays unfinished.
  if (--satellite_countdown_ == 0) {
    satellite_countdown_ = kSatellitePeriod;
    targets.satelliteTimeout(++satellite_timeouts_);
  }
}

void IdlePacer::almanacStep(IdleTargets& targets) {
  // Tested before the countdown moves, so the load started below at zero is not cut off in the
  // same step. The abort repeats each second until then.
  if (almanac_countdown_ < kAlmanacAbortBelow) targets.abortAlmanacLoad();
  if (--almanac_countdown_ == 0) {
    almanac_countdown_ = kAlmanacPeriod;
    targets.startAlmanacLoad();
  }
}
