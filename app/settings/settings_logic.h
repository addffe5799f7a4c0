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

// The local date and time the PC clock is set to for a GPS time: the UTC
// calendar date and time of `gps`, moved by the offset (local = UTC +
// offset, the date changing across midnight); the hundredths are the
// fraction of the seconds, truncated.
PcDateTime localClockFromGps(const GpsTimeRecord& gps, int16_t offsetHours, int16_t offsetMinutes);
