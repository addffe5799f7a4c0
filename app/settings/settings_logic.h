// The decisions of the settings dialogs and of setting the PC clock, kept
// apart from the dialogs so they can be tested without a terminal.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/pc_clock.h"
#include "sensor/records.h"

// What the log interval dialog's text holds.
enum class IntervalText {
  kWhole,     // a whole number of seconds, 0 to 32767 (0: the dialog is shown again)
  kNoNumber,  // nothing that begins a number: reads as 0, as above
  kRefused,   // a number, but negative, beyond 32767, with a fraction or more after it
};
// Reads the text (blanks around it and a plus sign allowed); `seconds` is
// set for kWhole and kNoNumber (0), else untouched.
IntervalText parseLogIntervalText(const std::string& text, int16_t* seconds);

// The moment `later` seconds after the GPS time `gps`, as the system clock
// counts it (UTC = GPS time - the UTC offset of the record). The local time
// offset plays no part: the system clock keeps UTC.
PcUtcTime utcClockFromGps(const GpsTimeRecord& gps, double later);

// The warning before the clock is set, naming the UTC date and time (whole
// seconds) it is set to.
std::string setClockWarning(const PcUtcTime& t);
