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
  if (--satellite_countdown_ == 0) {
    satellite_countdown_ = kSatellitePeriod;
    steps.satelliteTimeout = ++satellite_timeouts_;
  }
  steps.abortAlmanacLoad = almanac_countdown_ < kAlmanacAbortBelow;
  if (--almanac_countdown_ == 0) {
    almanac_countdown_ = kAlmanacPeriod;
    steps.startAlmanacLoad = true;
  }
  return steps;
}
