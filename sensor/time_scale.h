// Which time the sensor stamps its fixes with, and their UTC.
//
// The sensor stamps positions and velocities with GPS time after a power-up
// and with UTC once its I/O options ask for it (bit 0 of the timing option
// byte), which only a driven start does. A listener finds the setting in an
// I/O options report when one passes; where none is seen, it compares a time
// of fix with the GPS time of the nearest time report: a fix stamped in GPS
// time agrees with it, one stamped in UTC with that time less the GPS-UTC
// offset. The UTC of a GPS-stamped fix needs the offset, which time reports
// (0x41) and the timing receivers' packets carry.
//
// Plain functions over a caller-owned record; no errors.
#pragma once

#include <cstdint>

#include "sensor/hooks.h"
#include "sensor/library.h"
#include "sensor/records.h"

enum GpsFixScale : uint8_t {
  GPS_FIX_SCALE_UNKNOWN = 0,  // nothing told yet
  GPS_FIX_SCALE_GPS = 1,      // fixes carry GPS time
  GPS_FIX_SCALE_UTC = 2,      // fixes carry UTC
};

inline constexpr uint8_t kIoTimingUtcBit = 0x01;  // IoOptionsRecord byte 2

struct GpsTimeScale {
  uint8_t scale = GPS_FIX_SCALE_UNKNOWN;
  bool from_options = false;  // an I/O options report set the scale
  bool have_offset = false;   // utc_offset is a GPS-UTC offset
  bool have_time = false;     // time_of_week is a time report's GPS time
  bool have_fix = false;      // last_fix is a time of fix
  float utc_offset = 0;       // seconds
  float time_of_week = 0;     // GPS time of the latest time report
  float last_fix = 0;         // the latest time of fix seen
};

// An I/O options report (0x55) passed: its timing byte sets the scale for good.
void gps_scale_io_options(GpsTimeScale* s, const IoOptionsRecord& options);
// A time report (0x41): GPS time of week and offset (an offset of 0 or one
// not a believable number of seconds tells nothing: no receiver of this day
// has one of 0).
void gps_scale_gps_time(GpsTimeScale* s, const GpsTimeRecord& time);
// A GPS-UTC offset from another packet (whole seconds; 0 tells nothing).
void gps_scale_offset(GpsTimeScale* s, float utc_offset);
// A time of fix passed (seconds into the week, as the packet carries it).
void gps_scale_fix(GpsTimeScale* s, float time_of_fix);

// The same from a packet's data as it came off the line (wire order): a
// time report 0x41 of 10 bytes or an I/O options report 0x55 of 4; any
// other packet tells nothing.
void gps_scale_packet(GpsTimeScale* s, uint8_t id, const uint8_t* data, int16_t length);

// The UTC of `time_of_fix` into `*utc`: itself when fixes carry UTC, less
// the offset (wrapped into the week) when they carry GPS time and the offset
// is known. Returns false, with `*utc` = time_of_fix, when the scale or the
// offset is not known yet.
bool gps_scale_fix_utc(const GpsTimeScale* s, float time_of_fix, float* utc);

// A standing watch of the packets that tell the scale as they pass (0x41
// and 0x55, asking for nothing): each goes into `*scale` in the tick work,
// then `fn` (may be null) runs with `user`. Caller-owned; stays registered
// until gps_unwatch_time_scale or gps_open. Errors: those of gps_hook
// (nothing stays registered after one).
struct GpsScaleWatch {
  GpsRawHooks hooks;
  GpsTimeScale* scale = nullptr;
  void (*fn)(void* user) = nullptr;
  void* user = nullptr;
};
GpsStatus gps_watch_time_scale(GpsScaleWatch* w, GpsTimeScale* scale, void (*fn)(void* user), void* user);
void gps_unwatch_time_scale(GpsScaleWatch* w);
