// Records of the packets that receivers of the family send beyond the item
// table: the extended fix in either of its lengths, the timing receivers'
// primary and supplemental timing, and the satellite selection with a
// count. Each is the packet's data, packed, byte for byte at the packet's
// offsets, multi-byte fields in host order once decoded.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

inline constexpr uint8_t kFamilySuperId = 0x8F;
inline constexpr uint8_t kFamilySelectionId = 0x6C;
inline constexpr uint8_t kPrimaryTimingSubId = 0xAB;
inline constexpr uint8_t kSupplementalTimingSubId = 0xAC;
// Health (0x46) status of a timing receiver holding its surveyed position
// and solving for time only: it is doing fixes.
inline constexpr uint8_t kHealthClockFixes = 0xBB;

// ---- 0x8F sub-id 0x20, 56 or 64 bytes: extended fix, fields named ------------
inline constexpr uint8_t kFixVelocityCoarse = 0x01;  // velocity_scale: 0.020 m/s counts
struct FamilyFixRecord {
  uint8_t sub_id;          // 0x20
  uint8_t b1;
  int16_t velocity[3];     // east, north, up: counts of 0.005 m/s (0.020 when coarse)
  uint32_t time_of_week_ms;
  int32_t latitude;        // 2^-31 semicircles
  uint32_t longitude;      // 2^-31 semicircles, 0..360 degrees
  int32_t height_mm;
  uint8_t velocity_scale;  // bit 0: coarse velocity counts
  uint8_t b25;
  uint8_t datum;
  uint8_t fix_flags;
  uint8_t sv_count;        // satellites in the fix
  uint8_t utc_offset;      // GPS-UTC, seconds
  uint16_t week;           // extended week number
  uint8_t sv_iode[32];     // (satellite, IODE) pairs, sv_count of them
};

// ---- 0x8F sub-id 0xAB, 17 bytes: primary timing ---------------------------------
inline constexpr uint8_t kTimingUtc = 0x01;          // the date and time are UTC (else GPS)
inline constexpr uint8_t kTimingPpsUtc = 0x02;       // the 1 PPS is aligned to UTC
inline constexpr uint8_t kTimingNotSet = 0x04;       // time not yet set
inline constexpr uint8_t kTimingNoUtcInfo = 0x08;    // no UTC information yet
inline constexpr uint8_t kTimingFromUser = 0x10;     // time from the user
struct PrimaryTimingRecord {
  uint8_t sub_id;          // 0xAB
  uint32_t time_of_week;   // whole seconds
  uint16_t week;
  int16_t utc_offset;      // GPS-UTC, seconds
  uint8_t flags;           // kTiming...
  uint8_t seconds, minutes, hours, day, month;
  uint16_t year;
};

// ---- 0x8F sub-id 0xAC, 68 bytes: supplemental timing --------------------------------
struct SupplementalTimingRecord {
  uint8_t sub_id;  // 0xAC
  uint8_t receiver_mode;
  uint8_t disciplining_mode;
  uint8_t survey_progress;  // %
  uint32_t holdover_s;
  uint16_t critical_alarms;
  uint16_t minor_alarms;
  uint8_t decoding_status;
  uint8_t disciplining_activity;
  uint8_t spare_status[2];
  float pps_offset_ns;
  float clock_offset_ppb;
  uint32_t dac_value;
  float dac_voltage;
  float temperature_c;
  double latitude;   // radians
  double longitude;  // radians
  double height;     // metres
  float pps_quantization_ns;
  uint8_t spare[4];
};

// ---- 0x6C, 18 + n bytes: satellite selection with a count ------------------------------
struct SelectionCountRecord {
  uint8_t mode;  // as the 0x6D mode byte's bits 0-3
  float pdop;
  float hdop;
  float vdop;
  float tdop;
  uint8_t count;
  int8_t sv[32];  // `count` of them
};

#pragma pack(pop)

static_assert(sizeof(FamilyFixRecord) == 64);
static_assert(offsetof(FamilyFixRecord, time_of_week_ms) == 8 && offsetof(FamilyFixRecord, height_mm) == 20);
static_assert(offsetof(FamilyFixRecord, fix_flags) == 27 && offsetof(FamilyFixRecord, week) == 30);
static_assert(offsetof(FamilyFixRecord, sv_iode) == 32);
static_assert(sizeof(PrimaryTimingRecord) == 17);
static_assert(offsetof(PrimaryTimingRecord, week) == 5 && offsetof(PrimaryTimingRecord, flags) == 9);
static_assert(offsetof(PrimaryTimingRecord, year) == 15);
static_assert(sizeof(SupplementalTimingRecord) == 68);
static_assert(offsetof(SupplementalTimingRecord, holdover_s) == 4);
static_assert(offsetof(SupplementalTimingRecord, critical_alarms) == 8);
static_assert(offsetof(SupplementalTimingRecord, pps_offset_ns) == 16);
static_assert(offsetof(SupplementalTimingRecord, dac_value) == 24);
static_assert(offsetof(SupplementalTimingRecord, temperature_c) == 32);
static_assert(offsetof(SupplementalTimingRecord, latitude) == 36);
static_assert(offsetof(SupplementalTimingRecord, height) == 52);
static_assert(offsetof(SupplementalTimingRecord, pps_quantization_ns) == 60);
static_assert(sizeof(SelectionCountRecord) == 18 + 32);
static_assert(offsetof(SelectionCountRecord, count) == 17);
