// The library side of the capture decoder: every packet the sensor library
// can decode is caught by a standing record of the item that answers it, so
// the library's own routing and decoders turn it into its record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sensor/records.h"

// The kinds of packet the dump reports, one per library decoder it listens
// with.
enum class DumpKind : uint8_t {
  none,  // a frame no decoder took (unknown id or length)
  position_lla,     // 0x84 PositionRecord
  position_xyz,     // 0x83 XyzPositionRecord
  velocity,         // 0x56 VelocityRecord
  raw_measurement,  // 0x5A RawMeasurementRecord
  ephemeris_status, // 0x5B EphemerisStatusRecord
  selection,        // 0x6D (0x44 rewritten) SatelliteSelectionRecord
  gps_time,         // 0x41 GpsTimeRecord
  almanac,          // 0x40 SatelliteAlmanacRecord
  extended_fix,     // 0x8F sub-id 0x20, 56 bytes: ExtendedFixRecord
  signal_levels,    // 0x47 SignalLevelsRecord
  tracking,         // 0x5C TrackingStatusRecord
  health,           // 0x46 ReceiverHealthRecord
  machine_status,   // 0x4B MachineStatusRecord
  version,          // 0x45 SoftwareVersionRecord
  io_options,       // 0x55 IoOptionsRecord
  page,             // 0x58 SystemDataPage (or a 3-byte acknowledgement)
  operating_params, // 0x4C OperatingParametersRecord
  filter_params,    // 0x72 FilterParametersRecord
  altitude_filter,  // 0x74 AltitudeFilterRecord
  solution_mode,    // 0x76 one byte
  sat_enable,       // 0x59 SatelliteEnableRecord
  set_time_reply,   // 0x4E SetTimeReplyRecord
  // The family's other packets (sensor/family.h), records as named there.
  family_fix,           // 0x8F sub-id 0x20, 56 or 64 bytes: FamilyFixRecord
  primary_timing,       // 0x8F sub-id 0xAB: PrimaryTimingRecord
  supplemental_timing,  // 0x8F sub-id 0xAC: SupplementalTimingRecord
  selection_count,      // 0x6C SelectionCountRecord
};

// Name of a kind for the machine-readable formats ("position_lla" ...).
const char* dump_kind_name(DumpKind kind);

// One complete frame as the library saw it.
struct DumpPacket {
  uint8_t id;          // packet id of the frame
  int16_t length;      // its data length
  DumpKind kind;       // none when no decoder took it
  int16_t status;      // the decoder's result (0, or a GPS_ERR_ code)
  int16_t produced;    // record bytes the decoder produced
  alignas(8) uint8_t record[264];  // the decoded record (host order)

  template <typename T>
  const T& as() const {
    static_assert(sizeof(T) <= sizeof(record));
    return *reinterpret_cast<const T*>(record);
  }
};

// Called for every complete frame, in the order of the stream.
using DumpPacketFn = void (*)(const DumpPacket& packet, void* user);

// Resets the library (gps_sleep, gps_open, gps_wake) and queues the
// standing records. Only one decoder runs at a time (the library is one).
void dump_packets_begin(DumpPacketFn on_packet, void* user);
// Feeds bytes; `on_packet` runs for each frame they complete.
void dump_packets_feed(const uint8_t* data, size_t size);
// Puts the library to sleep; returns its packet count.
uint32_t dump_packets_end();
