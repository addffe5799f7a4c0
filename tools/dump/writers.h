// The four output formats of the capture decoder, behind one shape, and the
// pieces they share.
#pragma once

#include <cstdio>

#include "sensor/family_records.h"
#include "tools/dump/dump_capture.h"

struct DumpWriter {
  void (*begin)(DumpSession& s);
  // After the session took the packet's time and selection into account.
  void (*packet)(DumpSession& s, const DumpPacket& p);
  void (*end)(DumpSession& s, uint32_t packets);
};

const DumpWriter& dump_text_writer();
const DumpWriter& dump_csv_writer();
const DumpWriter& dump_json_writer();
const DumpWriter& dump_gpx_writer();

// A position of a position packet, in degrees and metres.
struct DumpPosition {
  double latitude;
  double longitude;
  double height;     // altitude (0x84) or height above the ellipsoid (the others)
  float time_of_fix;  // seconds into the GPS week
  bool gps_time;      // the time is GPS time whatever the sensor stamps its fixes with
};
// The position a packet carries; false for other packets, failed decodes
// and X/Y/Z points with no latitude. A supplemental timing packet's
// surveyed position takes the time of the latest primary timing packet
// (they come in pairs, once a second), or none before one.
bool dump_position_of(const DumpSession& s, const DumpPacket& p, DumpPosition* out);

// ISO 8601 date and time of a time of fix (dump_clock_iso's rules): the
// sensor's setting or what its fixes agree with tells whether the time is
// GPS time or UTC; until either is known it is taken as GPS time, which a
// sensor stamps after a power-up. dump_fix_scale names the result's scale.
// `gps_time`: the time is GPS time whatever the sensor's setting (the
// family's packets carry GPS time of week).
bool dump_fix_iso(const DumpSession& s, float time_of_fix, char* out, size_t size, bool gps_time = false);
// The UTC of a time of fix by the same rules; false (`*utc` the time as
// received) when it cannot be told.
bool dump_fix_utc(const DumpSession& s, float time_of_fix, float* utc, bool gps_time = false);
const char* dump_fix_scale(const DumpSession& s, bool gps_time = false);

// The satellite numbers of an extended fix's (satellite, IODE) pairs into
// `svs` (16 at most); returns how many.
int dump_fix_satellites(const FamilyFixRecord& r, uint8_t svs[16]);
// "YYYY-MM-DD hh:mm:ss" of a primary timing packet's date fields (in the
// scale its flags name).
void dump_timing_date(const PrimaryTimingRecord& r, char* out, size_t size);
// The text of an alarm bit, or "alarm bit N" (in `buf`, 24 bytes) for one
// without.
const char* dump_alarm_text(bool critical, int bit, char* buf);

// Fix dimension of the latest selection as GPX names it ("none", "2d",
// "3d") and as the reports do ("3D" ...).
const char* dump_gpx_fix(const DumpSession& s);

// "almanac", "health", "ionosphere", "UTC", "ephemeris" or "unknown".
const char* dump_page_name(uint8_t type);

// Writes a float or double for the machine-readable formats: shortest
// round-trip-ish form, "null"/"" for non-finite values.
void dump_number(std::FILE* out, double v, const char* missing);

// Whether a decoded value is a number a reader of the output can take: finite
// and below 1e9 in size (a damaged packet can carry any float, and no time of
// week, angle, height or dilution comes near that).
bool dump_plausible(double v);
// Writes `v` with `decimals` places when it is plausible, else nothing (an
// empty CSV field or a left-out GPX element).
void dump_decimal(std::FILE* out, double v, int decimals);
