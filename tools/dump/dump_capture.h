// Decodes a recorded or live byte stream of the sensor's line through the
// library, exactly as the tick work feeds received bytes, and writes what
// each packet says in one of four formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "sensor/convert.h"
#include "sensor/time_scale.h"
#include "tools/dump/clock.h"
#include "tools/dump/packets.h"

enum class DumpFormat : uint8_t {
  text,  // the library's reports and one line per other packet; counts at the end
  csv,   // one row per position
  json,  // one object per packet, one a line
  gpx,   // a GPX 1.1 track of the positions
};

// The format named `name` ("text", "csv", "json", "gpx"); false when there
// is none (`*format` untouched).
bool dump_format_from_name(const char* name, DumpFormat* format);

// A decode in progress. Caller-owned; one at a time (the library is one).
struct DumpSession {
  std::FILE* out = nullptr;
  DumpFormat format = DumpFormat::text;
  DumpClock clock;                       // from the latest time packet
  GpsTimeScale fixes;                    // what the times of fix carry
  bool has_selection = false;            // the latest satellite selection
  SatelliteSelectionRecord32 selection{};
  bool has_timing = false;               // a primary timing packet was seen
  float timing_tow = 0;                  // its GPS time of week
  uint32_t per_family[4] = {};           // extended fix, primary, supplemental timing, 0x6C
  bool scale_told = false;               // text: the time scale line is out
  DumpClock told;                        // text: the clock it told
  uint32_t per_id[256] = {};
  uint32_t positions = 0;
  CourseMemory course;                   // the course kept while slow
};

// Starts a decode to `out`. `seed` (or null) is a time packet known ahead,
// so that positions before the stream's first time packet get dates too.
void dump_begin(DumpSession* s, std::FILE* out, DumpFormat format, const GpsTimeRecord* seed);
// Feeds received bytes; output is flushed after each packet.
void dump_feed(DumpSession* s, const uint8_t* data, size_t size);
// Writes the format's ending; returns the library's packet count.
uint32_t dump_end(DumpSession* s);

// The first time packet of a recording read in pieces: begin, feed each
// piece (true once a time report has been found: a family packet's time
// stands only until one comes), end. One scan or session at a time.
struct DumpTimeScan {
  bool found = false;
  bool reported = false;  // from a time report, which a family packet's time does not replace
  GpsTimeRecord time{};
};
void dump_time_scan_begin(DumpTimeScan* scan);
bool dump_time_scan_feed(DumpTimeScan* scan, const uint8_t* data, size_t size);
void dump_time_scan_end(DumpTimeScan* scan);

// The first time packet of a whole recording, for dump_begin's seed: the
// first time report (0x41), else the first time a family packet gives.
// Returns false when there is none (`*time` untouched).
bool dump_first_time(const uint8_t* data, size_t size, GpsTimeRecord* time);

// A whole recording in `format`, seeded with its first time packet.
uint32_t dump_capture_as(const uint8_t* data, size_t size, std::FILE* out, DumpFormat format);

// The text format of a whole recording: for each complete packet of a kind
// with a library report (position, velocity, satellite selection, receiver
// health) that report, for the other decoded kinds one line each (times as
// ISO 8601 dates); a "Time scale:" line first; at the end "packets: N" and
// one line "0xID: count" per packet id seen. Returns the library's packet
// count.
uint32_t dump_capture(const uint8_t* data, size_t size, std::FILE* out);
