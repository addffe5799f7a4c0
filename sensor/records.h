// Sensor records: each is a packet's data, packed, byte for byte at the
// packet's offsets, with multi-byte fields in host byte order once decoded.
// Fields the program reads are named; the others are named by type and
// offset (b = byte, s = short, l = long, f = float, d = double) and passed
// through untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/edition.h"

#pragma pack(push, 1)

// ---- packet 0x6D (and 0x44 rewritten into it): satellite selection -------
// mode: bits 0-2 fix dimension code (1 "0D", 3 "2D", 4 "3D"), bit 3
// selection mode (0 "Automatic", 1 "Manual"), bits 4-7 count of SV numbers.
struct SatelliteSelectionRecord32 {
  uint8_t mode;
  float pdop;  // a fix with PDOP 0 or less is shown as old
  float hdop;
  float vdop;
  float tdop;
  uint8_t sv[15];  // only the first (mode >> 4) are meaningful
};

// ---- packet 0x44: the older 21-byte selection layout ------------------------
// Input of translate_selection4; edition 1.06 hands it out as its selection
// record.
struct SatelliteSelectionRecord21 {
  uint8_t mode;
  uint8_t sv[4];
  float pdop;
  float hdop;
  float vdop;
  float tdop;
};

// The selection record of this edition.
using SatelliteSelectionRecord =
    std::conditional_t<fd::kEdition106, SatelliteSelectionRecord21, SatelliteSelectionRecord32>;

inline constexpr uint8_t kSelectionDimensionMask = 0x07;
inline constexpr uint8_t kSelectionManual = 0x08;

// ---- packet 0x46: receiver health ------------------------------------------
struct ReceiverHealthRecord {
  uint8_t status;  // 0..12, names in the reports
  uint8_t flags;   // condition flags, bits 0..7
};

// ---- packet 0x45: software version, passed through ------------------------
struct SoftwareVersionRecord {
  uint8_t bytes[10];
};

// ---- packet 0x84: position, latitude/longitude/altitude ------------------
struct PositionRecord {
  double latitude;   // radians, north positive
  double longitude;  // radians, east positive
  double altitude;   // metres
  double d24;
  float time_of_fix;  // seconds into the GPS week
};

// ---- packet 0x83: position X/Y/Z ---------------------------------------------
struct XyzPositionRecord {
  double d0;
  double d8;
  double d16;
  double d24;
  float f32;
};

// ---- packet 0x56: velocity -----------------------------------------------
struct VelocityRecord {
  float east;   // metres per second
  float north;  // metres per second
  float f8;
  float f12;
  float time_of_fix;  // seconds into the GPS week
};

// ---- packet 0x5A: raw measurement --------------------------------------------
struct RawMeasurementRecord {
  uint8_t sv;                   // "SV"
  float sample_length;          // "SLen"
  float signal_level;           // "SigLvl"
  float code_phase;             // "CP"
  float doppler;                // "Dop"
  double time_of_measurement;   // "TOM"
};

// ---- packet 0x41: GPS time ---------------------------------------------------
struct GpsTimeRecord {
  float time_of_week;  // seconds
  int16_t week;        // weeks since 1980-01-06
  float utc_offset;    // seconds; UTC = GPS time - utc_offset
};

// ---- packet 0x8F sub-id 0x20: extended fix -----------------------------------
inline constexpr uint8_t kExtendedFixSubId = 0x20;
struct ExtendedFixRecord {
  uint8_t sub_id;  // 0x20
  uint8_t b1;
  int16_t s2;
  int16_t s4;
  int16_t s6;
  int32_t l8;
  int32_t l12;
  int32_t l16;
  int32_t l20;
  uint8_t b24[6];
  int16_t s30;
  uint8_t b32[24];
};

// ---- packet 0x4E: set-time reply ---------------------------------------------
struct SetTimeReplyRecord {
  uint8_t reply;     // the reply byte as received
  uint8_t accepted;  // 1 when the reply byte is "Y" (0x59), else 0
};

// ---- packet 0x4C (and request 0x2C): operating parameters --------------------
struct OperatingParametersRecord {
  uint8_t b0;
  float f1;
  float f5;
  float f9;
  float f13;
};

// ---- packet 0x59 (and request 0x39): satellite enable ------------------------
struct SatelliteEnableRecord {
  uint8_t b0;
  uint8_t b1;
};

// ---- packet 0x72: filter parameters -------------------------------------------
struct FilterParametersRecord {
  uint8_t b0;
  float f1;
  int16_t s5;
  int16_t s7;
  int16_t s9;
  int16_t s11;
  float f13;
  float f17;
  float f21;
  float f25;
  int16_t s29;
};

// ---- request 0x71: the filter setting block (another layout than 0x72) -------
struct FilterParametersBlock {
  uint8_t b0;
  float f1;
  uint8_t b5[4];
  float f9;
  float f13;
  float f17;
  float f21;
  uint8_t b25;
};

// ---- packet 0x74 (and request 0x73): altitude filter ------------------------
struct AltitudeFilterRecord {
  float f0;
};

// ---- packet 0x55 (and request 0x35): I/O options --------------------------
struct IoOptionsRecord {
  uint8_t option[4];
};

// ---- packet 0x47: signal levels ------------------------------------------------
struct SignalLevelEntry {
  uint8_t sv;
  float level;
};
// Room for every entry a received packet can carry (260 data bytes at most).
inline constexpr int kMaxSignalLevels = 51;
struct SignalLevelsRecord {
  uint8_t count;  // n, number of entries that follow
  SignalLevelEntry entry[kMaxSignalLevels];
};

// ---- packet 0x5C: tracking status ----------------------------------------------
struct TrackingStatusRecord {
  uint8_t sv;
  uint8_t b1[3];
  float signal_level;  // "SNR"
  float f8;
  float elevation;  // radians
  float azimuth;    // radians from north, east = pi / 2
  uint8_t b20[4];
};

// ---- packet 0x4B: machine status ---------------------------------------------
inline constexpr uint8_t kMachineAlmanacIncomplete = 0x08;  // in status_flags
struct MachineStatusRecord {
  uint8_t b0;
  uint8_t status_flags;
  uint8_t b2;
};

// ---- packet 0x5B: ephemeris status -----------------------------------------
struct EphemerisStatusRecord {
  uint8_t sv;                // "SV"
  float time_of_collection;  // "TCol"
  uint8_t health;            // "Hlth"
  uint8_t iode;              // "IODE"
  float toe;                 // "toe"
  uint8_t fit_interval;      // "FIF"
  float sv_accuracy;         // "SVAcc"
};

// ---- packet 0x40: satellite almanac ------------------------------------------
struct SatelliteAlmanacRecord {
  uint8_t sv;  // the almanac hook marks bit sv - 1
  float f1;
  int16_t s5;
  float f7[8];
};

// ---- raw packets: ITEM_RAW_PACKET, ITEM_HOOK_ANY_PACKET ----------------------
// The same six header bytes start the caller's parameter block and the record.
inline constexpr int16_t kRawPacketMax = 250;
struct RawPacketHeader {
  uint8_t request_id;
  uint8_t response_id;
  int16_t send_length;      // n bytes sent (block) / copied from the block (record)
  int16_t expected_length;  // m bytes expected and copied
};
struct RawPacketBlock {  // parameter block
  RawPacketHeader header;
  uint8_t data[kRawPacketMax];  // send_length bytes to send
};
struct RawPacketRecord {  // decoded record, 6 + expected_length bytes used
  RawPacketHeader header;
  uint8_t data[kRawPacketMax];
};

// ---- super-packet request 0x8E, answered by 0x8F with the same sub-id ------
struct SuperPacketRequest {
  int16_t send_length;   // n data bytes to send
  int16_t reply_length;  // m, expected reply length, 1..250
  uint8_t data[kRawPacketMax];  // data[0] is the sub-id the reply must carry
};

// ---- packets 0x38 / 0x58: system data pages ------------------------------------
enum PageType : uint8_t {
  PAGE_ALMANAC = 2,
  PAGE_HEALTH = 3,
  PAGE_IONOSPHERE = 4,
  PAGE_UTC = 5,
  PAGE_EPHEMERIS = 6,
};
enum PageOperation : uint8_t {
  PAGE_OP_REQUEST = 1,  // request a page (3 bytes)
  PAGE_OP_PAGE = 2,     // a page follows (load and answer)
};

struct AlmanacPage {
  uint8_t reference;  // must match the health page's reference byte
  uint8_t b1;
  float f2[14];      // 2, 6, ..., 54
  float f58;         // must not be negative
  int16_t s62;
  int16_t week;      // must match the health page's week
};

struct HealthPage {
  uint8_t b0;
  uint8_t sv_health[32];  // SV 1..32, 0 = healthy
  uint8_t b33;
  uint8_t reference;  // reference byte every healthy SV's almanac carries
  int16_t week;       // week every healthy SV's almanac carries
};

struct IonospherePage {
  uint8_t b0[8];
  float f8[8];
};

struct UtcPage {
  int32_t l0;
  uint8_t b4[9];
  double d13;
  float f21;
  int16_t s25;
  float f27;
  int16_t s31;
  int16_t s33;
  int16_t s35;
  int16_t s37;
};

struct EphemerisPage {
  uint8_t b0;
  float f1;
  int16_t s5;
  uint8_t b7[4];
  int16_t s11;
  float f13[6];
  uint8_t b37;
  uint8_t b38;
  float f39[2];
  double d47;
  float f55;
  double d59;
  float f67;
  double d71;
  float f79[2];
  double d87;
  float f95;
  double d99;
  float f107;
  double d111;
  float f119[2];
  double d127[5];
};

inline constexpr int kPageHeaderSize = 4;
inline constexpr int kPageAckSize = 3;

struct SystemDataPage {
  uint8_t operation;  // PageOperation; 0, 1, 3 in an answer: acknowledgement
  uint8_t page_type;  // PageType
  uint8_t sv;         // 1..32 for almanac and ephemeris pages
  uint8_t body_length;
  union Body {
    AlmanacPage almanac;
    HealthPage health;
    IonospherePage ionosphere;
    UtcPage utc;
    EphemerisPage ephemeris;
    uint8_t bytes[167];
  } body;
};

#pragma pack(pop)

// Page type -> body length and whole page length; 0 for no such type.
constexpr int page_body_length(int type) {
  switch (type) {
    case PAGE_ALMANAC: return 66;
    case PAGE_HEALTH: return 37;
    case PAGE_IONOSPHERE: return 40;
    case PAGE_UTC: return 39;
    case PAGE_EPHEMERIS: return 167;
    default: return 0;
  }
}
constexpr int page_length(int type) {
  return page_body_length(type) ? kPageHeaderSize + page_body_length(type) : 0;
}
constexpr bool page_needs_sv(int type) { return type == PAGE_ALMANAC || type == PAGE_EPHEMERIS; }

// ---- sizes and the offsets the program reads -------------------------------------
#define FD_PIN(T, f, off) static_assert(offsetof(T, f) == (off), #T "." #f)

static_assert(sizeof(SatelliteSelectionRecord32) == 32);
FD_PIN(SatelliteSelectionRecord32, pdop, 1);
FD_PIN(SatelliteSelectionRecord32, hdop, 5);
FD_PIN(SatelliteSelectionRecord32, vdop, 9);
FD_PIN(SatelliteSelectionRecord32, tdop, 13);
FD_PIN(SatelliteSelectionRecord32, sv, 17);
static_assert(sizeof(SatelliteSelectionRecord21) == 21);
FD_PIN(SatelliteSelectionRecord21, sv, 1);
FD_PIN(SatelliteSelectionRecord21, pdop, 5);
FD_PIN(SatelliteSelectionRecord21, hdop, 9);
FD_PIN(SatelliteSelectionRecord21, vdop, 13);
FD_PIN(SatelliteSelectionRecord21, tdop, 17);
static_assert(sizeof(SatelliteSelectionRecord) == (fd::kEdition106 ? 21 : 32));

static_assert(sizeof(ReceiverHealthRecord) == 2);
FD_PIN(ReceiverHealthRecord, flags, 1);
static_assert(sizeof(SoftwareVersionRecord) == 10);

static_assert(sizeof(PositionRecord) == 36);
FD_PIN(PositionRecord, longitude, 8);
FD_PIN(PositionRecord, altitude, 16);
FD_PIN(PositionRecord, d24, 24);
FD_PIN(PositionRecord, time_of_fix, 32);
static_assert(sizeof(XyzPositionRecord) == 36);
FD_PIN(XyzPositionRecord, f32, 32);

static_assert(sizeof(VelocityRecord) == 20);
FD_PIN(VelocityRecord, north, 4);
FD_PIN(VelocityRecord, time_of_fix, 16);

static_assert(sizeof(RawMeasurementRecord) == 25);
FD_PIN(RawMeasurementRecord, sample_length, 1);
FD_PIN(RawMeasurementRecord, signal_level, 5);
FD_PIN(RawMeasurementRecord, code_phase, 9);
FD_PIN(RawMeasurementRecord, doppler, 13);
FD_PIN(RawMeasurementRecord, time_of_measurement, 17);

static_assert(sizeof(GpsTimeRecord) == 10);
FD_PIN(GpsTimeRecord, week, 4);
FD_PIN(GpsTimeRecord, utc_offset, 6);

static_assert(sizeof(ExtendedFixRecord) == 56);
FD_PIN(ExtendedFixRecord, s2, 2);
FD_PIN(ExtendedFixRecord, l8, 8);
FD_PIN(ExtendedFixRecord, l20, 20);
FD_PIN(ExtendedFixRecord, b24, 24);
FD_PIN(ExtendedFixRecord, s30, 30);
FD_PIN(ExtendedFixRecord, b32, 32);

static_assert(sizeof(SetTimeReplyRecord) == 2);
static_assert(sizeof(OperatingParametersRecord) == 17);
FD_PIN(OperatingParametersRecord, f13, 13);
static_assert(sizeof(SatelliteEnableRecord) == 2);
static_assert(sizeof(FilterParametersRecord) == 31);
FD_PIN(FilterParametersRecord, s5, 5);
FD_PIN(FilterParametersRecord, f13, 13);
FD_PIN(FilterParametersRecord, s29, 29);
static_assert(sizeof(FilterParametersBlock) == 26);
FD_PIN(FilterParametersBlock, f9, 9);
FD_PIN(FilterParametersBlock, b25, 25);
static_assert(sizeof(AltitudeFilterRecord) == 4);
static_assert(sizeof(IoOptionsRecord) == 4);

static_assert(sizeof(SignalLevelEntry) == 5);
static_assert(sizeof(SignalLevelsRecord) == 1 + 5 * kMaxSignalLevels);
FD_PIN(SignalLevelsRecord, entry, 1);
static_assert(1 + 5 * kMaxSignalLevels <= 260 && 1 + 5 * (kMaxSignalLevels + 1) > 260);

static_assert(sizeof(TrackingStatusRecord) == 24);
FD_PIN(TrackingStatusRecord, signal_level, 4);
FD_PIN(TrackingStatusRecord, elevation, 12);
FD_PIN(TrackingStatusRecord, azimuth, 16);
FD_PIN(TrackingStatusRecord, b20, 20);

static_assert(sizeof(MachineStatusRecord) == 3);
FD_PIN(MachineStatusRecord, status_flags, 1);

static_assert(sizeof(EphemerisStatusRecord) == 16);
FD_PIN(EphemerisStatusRecord, time_of_collection, 1);
FD_PIN(EphemerisStatusRecord, health, 5);
FD_PIN(EphemerisStatusRecord, iode, 6);
FD_PIN(EphemerisStatusRecord, toe, 7);
FD_PIN(EphemerisStatusRecord, fit_interval, 11);
FD_PIN(EphemerisStatusRecord, sv_accuracy, 12);

static_assert(sizeof(SatelliteAlmanacRecord) == 39);
FD_PIN(SatelliteAlmanacRecord, s5, 5);
FD_PIN(SatelliteAlmanacRecord, f7, 7);

static_assert(sizeof(RawPacketHeader) == 6);
FD_PIN(RawPacketHeader, send_length, 2);
FD_PIN(RawPacketHeader, expected_length, 4);
FD_PIN(RawPacketBlock, data, 6);
FD_PIN(RawPacketRecord, data, 6);
static_assert(sizeof(RawPacketRecord) == 6 + kRawPacketMax);
FD_PIN(SuperPacketRequest, reply_length, 2);
FD_PIN(SuperPacketRequest, data, 4);

static_assert(sizeof(AlmanacPage) == 66);
FD_PIN(AlmanacPage, f2, 2);
FD_PIN(AlmanacPage, f58, 58);
FD_PIN(AlmanacPage, s62, 62);
FD_PIN(AlmanacPage, week, 64);
static_assert(sizeof(HealthPage) == 37);
FD_PIN(HealthPage, sv_health, 1);
FD_PIN(HealthPage, reference, 34);
FD_PIN(HealthPage, week, 35);
static_assert(sizeof(IonospherePage) == 40);
FD_PIN(IonospherePage, f8, 8);
static_assert(sizeof(UtcPage) == 39);
FD_PIN(UtcPage, d13, 13);
FD_PIN(UtcPage, f21, 21);
FD_PIN(UtcPage, s25, 25);
FD_PIN(UtcPage, f27, 27);
FD_PIN(UtcPage, s31, 31);
FD_PIN(UtcPage, s37, 37);
static_assert(sizeof(EphemerisPage) == 167);
FD_PIN(EphemerisPage, s11, 11);
FD_PIN(EphemerisPage, b37, 37);
FD_PIN(EphemerisPage, f39, 39);
FD_PIN(EphemerisPage, d47, 47);
FD_PIN(EphemerisPage, f55, 55);
FD_PIN(EphemerisPage, d59, 59);
FD_PIN(EphemerisPage, f67, 67);
FD_PIN(EphemerisPage, d71, 71);
FD_PIN(EphemerisPage, f79, 79);
FD_PIN(EphemerisPage, d87, 87);
FD_PIN(EphemerisPage, f95, 95);
FD_PIN(EphemerisPage, d99, 99);
FD_PIN(EphemerisPage, f107, 107);
FD_PIN(EphemerisPage, d111, 111);
FD_PIN(EphemerisPage, f119, 119);
FD_PIN(EphemerisPage, d127, 127);
static_assert(sizeof(SystemDataPage) == 171);
FD_PIN(SystemDataPage, page_type, 1);
FD_PIN(SystemDataPage, sv, 2);
FD_PIN(SystemDataPage, body_length, 3);
FD_PIN(SystemDataPage, body, 4);
static_assert(page_length(PAGE_ALMANAC) == 70 && page_length(PAGE_HEALTH) == 41 &&
              page_length(PAGE_IONOSPHERE) == 44 && page_length(PAGE_UTC) == 43 &&
              page_length(PAGE_EPHEMERIS) == 171 && page_length(7) == 0);

#undef FD_PIN

// The display records (time of day, degrees/minutes, offsets, display forms).
#include "sensor/display_records.h"
