// Ready-made notification hooks: standing hooks whose callbacks tell the
// foreground that new data arrived by bumping a counter or setting bits it
// polls. Each kind can be registered once per run.
#pragma once

#include <cstdint>

#include "sensor/library.h"
#include "sensor/records.h"

// Caller-owned block of the ephemeris status hook (four pointers). `table`
// is a 36-byte block the library does not touch followed by one 18-byte
// entry per SV number (entry n at table + 36 + 18 n): a 16-bit printed
// marker (0 = new, -1 = reported) and the 16-byte ephemeris status record.
struct EphemerisWatch {
  uint8_t* new_data;
  uint8_t* hold;
  uint8_t* overrun;
  uint8_t* table;
};
inline constexpr int16_t GPS_EPHEMERIS_TABLE_HEAD = 36;
inline constexpr int16_t GPS_EPHEMERIS_ENTRY = 18;

// Each returns the result of gps_hook (its errors), or GPS_ERR_BUSY when
// that kind was registered before (also after a failed registration).
// Edition 1.06 has only the position and velocity hooks (the others return
// GPS_ERR_INVALID_TYPE).
GpsStatus gps_hook_position(uint16_t* counter);   // counter set to 0
GpsStatus gps_hook_velocity(uint16_t* counter);   // counter set to 0
GpsStatus gps_hook_raw_data(uint32_t* sv_mask);   // mask not cleared
GpsStatus gps_hook_almanac(uint32_t* sv_mask);    // mask set to 0
GpsStatus gps_hook_ephemeris(EphemerisWatch* watch);

// The callbacks (usable with any hook of the same shape). The counters, masks
// and flags are updated atomically; the foreground may test and clear them.
void gps_count_event(GpsStatus status, void* result, int16_t length, DataRequest* request);
void gps_mark_sv(GpsStatus status, void* result, int16_t length, DataRequest* request);
void gps_store_ephemeris(GpsStatus status, void* result, int16_t length, DataRequest* request);

// A standing hook registered at most once per run, for callers that want
// their own callback (e.g. one that also wakes the foreground).
struct GpsStandingHook {
  DataRequest request{};
  DataRequest* handle = nullptr;
  bool once = true;
};
// Returns the result of gps_hook for a fresh request of `item` (its
// errors), or GPS_ERR_BUSY when `hook` was registered before (also after a
// failed registration).
GpsStatus gps_register_standing_hook(GpsStandingHook& hook, int16_t item, void* result,
                                     GpsCallback callback, void* user);

// A standing record on the answer of a query item (GPS_QUERY_FIRST..LAST)
// that sends nothing: each answer packet that passes, asked for by anyone
// or sent by the sensor on its own, is decoded into `result` and goes to
// `callback` until gps_cancel. For listen-only monitoring. `*handle` (when
// not null) gets the record, or null after an error. Errors: GPS_ERR_ASLEEP,
// GPS_ERR_INVALID_TYPE (not a query item), GPS_ERR_INVALID_ITEM (none in
// this edition), GPS_ERR_NULL_CALLBACK, GPS_ERR_NULL_RESULT.
GpsStatus gps_watch_answers(DataRequest* request, DataRequest** handle);

// A few any-packet hooks into one shared record, for the watches of packets
// the item table has no record for: hook i takes packet ids[i] of
// lengths[i] bytes (-1: of any length; the record then holds the block's
// 250 bytes, zero beyond the packet, and gps_delivered_length() in the
// callback tells the packet's own). All or none stay registered.
// Errors: those of the first gps_hook that fails.
struct GpsRawHooks {
  static constexpr int kMost = 2;
  DataRequest requests[kMost]{};
  DataRequest* handles[kMost]{};
  RawPacketBlock blocks[kMost]{};
  RawPacketRecord raw{};
};
GpsStatus gps_hook_raw_packets(GpsRawHooks* hooks, int count, const uint8_t* ids, const int16_t* lengths,
                               GpsCallback callback, void* user);
void gps_cancel_raw_packets(GpsRawHooks* hooks);

// For tests: forget the registrations (the once-only flags start true again).
void gps_hooks_reset_for_test();
