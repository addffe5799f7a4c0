// The decisions of the settings dialogs and of setting the PC clock, kept
// apart from the dialogs so they can be tested without a terminal.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pc_clock.h"
#include "sensor/records.h"

// The log interval dialog's reading of its text ("%d"): the number, or 0
// when none can be read (the dialog is then shown again).
int16_t parseLogIntervalText(const std::string& text);

// The moment `later` seconds after the GPS time `gps`, as the system clock
// counts it (UTC = GPS time - the UTC offset of the record). The local time
// offset plays no part: the system clock keeps UTC.
PcUtcTime utcClockFromGps(const GpsTimeRecord& gps, double later);

// The warning before the clock is set, naming the UTC date and time (whole
// seconds) it is set to.
std::string setClockWarning(const PcUtcTime& t);
