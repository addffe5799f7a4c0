// Times of the stream as calendar dates: the GPS week of the latest time
// packet (0x41), resolved to a full week, and the time scale its UTC offset
// allows.
//
// Receivers of this kind count the week modulo 1024 (it rolled over in 1999
// and 2019). A week below 1024 is taken as the candidate w + 1024 k whose
// date agrees with the GPS-UTC offset the packet carries (the offset grew
// with every leap second, so it pins the era); among several, or when the
// offset agrees with none, the one nearest the reference date 2024-01-01.
// A week of 1024 or more is a full week already and is kept.
//
// Times are UTC (GPS time minus the packet's offset) once a time packet
// gives an offset; a zero offset after mid-1981 means the receiver has not
// got one yet, and times are then GPS time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sensor/records.h"

// Week number of the reference date, for the rollover choice.
int32_t dump_reference_week();

// The full week of `week` from a time packet with GPS-UTC `utc_offset`
// seconds (see above).
int32_t dump_resolve_week(int16_t week, float utc_offset);

// What the stream has told about its time.
struct DumpClock {
  bool known = false;      // a time packet was seen
  int16_t received_week = 0;
  int32_t week = 0;        // resolved
  float time_of_week = 0;  // of the time packet
  float utc_offset = 0;    // seconds, as received
  bool utc = false;        // times are printed as UTC (else GPS time)
};

// Takes a decoded time packet into `clock`.
void dump_clock_update(DumpClock* clock, const GpsTimeRecord& time);

// "UTC", "GPS" or "unknown" (no time packet yet).
const char* dump_clock_scale(const DumpClock& clock);

// ISO 8601 date and time of `tow` seconds into the GPS week nearest the
// clock's time packet, in the clock's scale, milliseconds included; "Z"
// follows a UTC time. Returns false with `out` "" when the clock is not
// known or `tow` is not a time inside a week (0 <= tow < 604800). `out`
// holds at least 32 bytes.
bool dump_clock_iso(const DumpClock& clock, double tow, char* out, size_t size);
// The same for a time of week that is UTC already (a fix of a sensor that
// stamps UTC): nothing subtracted, "Z" always.
bool dump_clock_iso_utc(const DumpClock& clock, double utc_tow, char* out, size_t size);
