// The packets of the family's other receivers: decoding, what they say in
// the units of the rest of the library, and a standing watch that hands
// them over as they arrive. The item table and its records stay as they
// are: these come beside them (a 56-byte extended fix reaches both).
#pragma once

#include <cstdint>

#include "sensor/family_records.h"
#include "sensor/hooks.h"
#include "sensor/library.h"
#include "sensor/records.h"

enum class FamilyKind : uint8_t {
  none,
  fix,                  // 0x8F-20, 56 or 64 bytes: FamilyFixRecord
  primary_timing,       // 0x8F-AB, 17 bytes: PrimaryTimingRecord
  supplemental_timing,  // 0x8F-AC, 68 bytes: SupplementalTimingRecord
  selection_count,      // 0x6C, 18 + n bytes: SelectionCountRecord
};

// One decoded packet; `record` holds the kind's record.
struct FamilyPacket {
  FamilyKind kind = FamilyKind::none;
  alignas(8) uint8_t record[72] = {};
  template <typename T>
  const T& as() const {
    static_assert(sizeof(T) <= sizeof(record));
    return *reinterpret_cast<const T*>(record);
  }
};

// Decodes the data of packet `id` (after the id, unstuffed, `length` bytes)
// into `out`: the record's bytes the packet has, zero beyond, converted.
// Returns GPS_OK; `out->kind` is FamilyKind::none (nothing else written)
// when the packet is none of these.
// Errors: GPS_ERR_RECEIVE when it is one of them with a length its layout
// does not allow, or a 0x6C whose count exceeds its data or 32 (`out`
// untouched).
GpsStatus gps_decode_family(uint8_t id, const uint8_t* data, int16_t length, FamilyPacket* out);

// ---- what they say ------------------------------------------------------------
// Latitude and longitude in radians (longitude -pi..pi), height in metres.
struct FamilyPosition {
  double latitude;
  double longitude;
  double height;
};
// The position of a fix or supplemental timing packet; false for others.
bool gps_family_position(const FamilyPacket& p, FamilyPosition* out);
// East, north and up velocity of an extended fix, metres per second.
void gps_family_fix_velocity(const FamilyFixRecord& r, float velocity[3]);
// The GPS time an extended fix or primary timing packet carries, as a time
// report (time of week in seconds of GPS time, week, GPS-UTC offset); false
// for others. Primary timing gives its time of week in GPS time whatever
// its flags say of the date fields.
bool gps_family_time(const FamilyPacket& p, GpsTimeRecord* out);
// The selection of a 0x6C as the 0x6D record (count in bits 4-7, at most 15
// SV numbers).
void gps_family_selection(const SelectionCountRecord& r, SatelliteSelectionRecord32* out);

// Receiver mode of supplemental timing: a name where one is known, else null.
const char* gps_receiver_mode_name(uint8_t mode);
// Texts of the alarm bits (bit 0..15), null for a bit without one.
const char* gps_critical_alarm_text(int bit);
const char* gps_minor_alarm_text(int bit);

// ---- standing watch -------------------------------------------------------------
using FamilyFn = void (*)(const FamilyPacket& packet, void* user);
// Caller-owned; stays registered until gps_unwatch_family or gps_open.
struct FamilyWatch {
  GpsRawHooks hooks;
  FamilyFn fn = nullptr;
  void* user = nullptr;
};
// Every 0x8F and 0x6C packet that decodes goes to `fn` in the tick work.
// Errors: those of gps_hook (nothing stays registered after one).
GpsStatus gps_watch_family(FamilyWatch* w, FamilyFn fn, void* user);
void gps_unwatch_family(FamilyWatch* w);
