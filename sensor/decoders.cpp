// Response decoders of the fixed-layout records, the standing raw
// measurement store and the 0x44 -> 0x6D translation. A record is the packet
// data copied, then its multi-byte fields turned to host order in place.
#include <algorithm>
#include <cstring>

#include "sensor/codecs.h"
#include "sensor/decode_util.h"
#include "sensor/field_order.h"
#include "sensor/items.h"
#include "sensor/slots.h"
#include "sensor/wire.h"

namespace {

// Record layouts, one row per record of the decoder table.
constexpr FieldRun kSelection32Fields[] = {floats(1, 4)};
// The first number of a run is its byte offset, the second its count, one when left out. Here four
// floats start at byte 5 and end at 21, behind the SV numbers; the 32-byte form starts them at
// byte 1 instead.
constexpr FieldRun kSelection21Fields[] = {floats(5, 4)};
constexpr FieldRun kPositionFields[] = {doubles(0, 4), floats(32)};
constexpr FieldRun kVelocityFields[] = {floats(0, 5)};
constexpr FieldRun kRawMeasurementFields[] = {floats(1, 4), doubles(17)};
constexpr FieldRun kGpsTimeFields[] = {floats(0), shorts(4), floats(6)};
// Bytes no run covers are kept as received. Here the shorts fill 2 to 7, the longs 8 to 23 and the
// last short 30 and 31, so bytes 0, 1 and 24 to 29 pass through unconverted.
constexpr FieldRun kExtendedFixFields[] = {shorts(2, 3), longs(8, 4), shorts(30)};
constexpr FieldRun kOperatingFields[] = {floats(1, 4)};
constexpr FieldRun kFilterFields[] = {floats(1), shorts(5, 4), floats(13, 4), shorts(29)};
constexpr FieldRun kOneFloat[] = {floats(0)};
constexpr FieldRun kTrackingFields[] = {floats(4, 4)};
constexpr FieldRun kEphemerisStatusFields[] = {floats(1), floats(7), floats(12)};
constexpr FieldRun kAlmanacFields[] = {floats(1), shorts(5), floats(7, 8)};

// The edition fixes both the record size and the float offsets at compile time, so the caller's
// result buffer must be the record of the same edition.
constexpr RecordLayout kSelection = fd::kEdition106
    ? RecordLayout{sizeof(SatelliteSelectionRecord21), kSelection21Fields}
    : RecordLayout{sizeof(SatelliteSelectionRecord32), kSelection32Fields};
//                                 record size                             conversions
constexpr RecordLayout kTwoBytes        {sizeof(ReceiverHealthRecord),      {}};
// An empty run list means a plain copy: the bytes are stored in packet order with no conversion.
constexpr RecordLayout kVersion         {sizeof(SoftwareVersionRecord),     {}};
constexpr RecordLayout kPosition        {sizeof(PositionRecord),            kPositionFields};
constexpr RecordLayout kVelocity        {sizeof(VelocityRecord),            kVelocityFields};
constexpr RecordLayout kRawMeasurement  {sizeof(RawMeasurementRecord),      kRawMeasurementFields};
constexpr RecordLayout kGpsTime         {sizeof(GpsTimeRecord),             kGpsTimeFields};
constexpr RecordLayout kExtendedFix     {sizeof(ExtendedFixRecord),         kExtendedFixFields};
constexpr RecordLayout kOperating       {sizeof(OperatingParametersRecord), kOperatingFields};
constexpr RecordLayout kFilter          {sizeof(FilterParametersRecord),    kFilterFields};
constexpr RecordLayout kAltitudeFilter  {sizeof(AltitudeFilterRecord),      kOneFloat};
constexpr RecordLayout kSolutionMode    {1,                                 {}};
constexpr RecordLayout kIoOptions       {sizeof(IoOptionsRecord),           {}};
constexpr RecordLayout kTracking        {sizeof(TrackingStatusRecord),      kTrackingFields};
constexpr RecordLayout kMachineStatus   {sizeof(MachineStatusRecord),       {}};
constexpr RecordLayout kEphemerisStatus {sizeof(EphemerisStatusRecord),     kEphemerisStatusFields};
constexpr RecordLayout kAlmanac         {sizeof(SatelliteAlmanacRecord),    kAlmanacFields};

// Conversion works in place on the caller's record, so a run reaching past the record's end would
// change memory behind it. These checks stop the build instead. For a position, four doubles and a
// float give 32 + 4 = 36 bytes, exactly the record.
static_assert(layout_extent(kSelection32Fields) <= 32 && layout_extent(kSelection21Fields) == 21);
static_assert(layout_extent(kPositionFields) == sizeof(PositionRecord));
static_assert(layout_extent(kVelocityFields) == sizeof(VelocityRecord));
static_assert(layout_extent(kRawMeasurementFields) == sizeof(RawMeasurementRecord));
static_assert(layout_extent(kGpsTimeFields) == sizeof(GpsTimeRecord));
static_assert(layout_extent(kExtendedFixFields) <= sizeof(ExtendedFixRecord));
static_assert(layout_extent(kFilterFields) == sizeof(FilterParametersRecord));
static_assert(layout_extent(kTrackingFields) <= sizeof(TrackingStatusRecord));
static_assert(layout_extent(kEphemerisStatusFields) == sizeof(EphemerisStatusRecord));
static_assert(layout_extent(kAlmanacFields) == sizeof(SatelliteAlmanacRecord));

// Shared body of the plain decoders. The result buffer must hold the full layout size, because
// that much is written and reported however short the packet is: 20 bytes received for a 36-byte
// position leave the last 16 zero, and `produced` is still 36. Packet bytes beyond the record are
// dropped.
GpsStatus decode_fixed(const RecordLayout& layout, const uint8_t* data, int16_t length, DataRequest* r,
                       int16_t* produced) {
  *produced = 0;
  if (r->result == nullptr) return GPS_ERR_NULL_RESULT;
  auto* record = static_cast<uint8_t*>(r->result);
  copy_from_packet(record, data, length, layout.size);
  // Must follow the copy, since it reorders the record's own bytes. It must also run only once per
  // copy, as a second pass could undo the first. Fields the packet did not reach are zero and stay
  // zero.
  gps_order_fields(record, layout.fields);
  *produced = layout.size;
  return GPS_OK;
}

// SV 1 to 32 therefore use slots 8 to 39, one standing slot per satellite.
constexpr int16_t kRawSlotBase = 7;  // slot of SV s = 7 + s
constexpr uint8_t kSvFirst = 1;
constexpr uint8_t kSvLast = 32;

}  // namespace

// The plain decoders: one record layout each.
#define FIXED_DECODER(name, layout)                                                      \
  GpsStatus name(const uint8_t* data, int16_t length, DataRequest* r, int16_t* produced) { \
    return decode_fixed(layout, data, length, r, produced);                               \
  }
FIXED_DECODER(decode_selection,            kSelection)
FIXED_DECODER(decode_two_bytes,            kTwoBytes)
FIXED_DECODER(decode_version,              kVersion)
FIXED_DECODER(decode_position,             kPosition)
FIXED_DECODER(decode_velocity,             kVelocity)
FIXED_DECODER(decode_raw_measurement,      kRawMeasurement)
FIXED_DECODER(decode_gps_time,             kGpsTime)
FIXED_DECODER(decode_operating_parameters, kOperating)
FIXED_DECODER(decode_filter_parameters,    kFilter)
FIXED_DECODER(decode_altitude_filter,      kAltitudeFilter)
FIXED_DECODER(decode_solution_mode,        kSolutionMode)
FIXED_DECODER(decode_io_options,           kIoOptions)
FIXED_DECODER(decode_tracking_status,      kTracking)
FIXED_DECODER(decode_machine_status,       kMachineStatus)
FIXED_DECODER(decode_ephemeris_status,     kEphemerisStatus)
FIXED_DECODER(decode_satellite_almanac,    kAlmanac)
#undef FIXED_DECODER

GpsStatus decode_extended_fix(const uint8_t* data, int16_t length, DataRequest* r, int16_t* produced) {
  // Other sub-ids of 0x8F belong to other requests (super-packet replies).
  if (length < 1 || data[0] != kExtendedFixSubId) return GPS_NOT_MINE;
  // The sub-id is copied along as byte 0 of the record, so the offsets in the layout count from
  // the sub-id and not from the byte after it.
  return decode_fixed(kExtendedFix, data, length, r, produced);
}

// Only one byte is taken from the packet; `accepted` is worked out here and not received. An empty
// packet gives a reply of 0 and so counts as not accepted, yet still returns GPS_OK.
GpsStatus decode_set_time_reply(const uint8_t* data, int16_t length, DataRequest* r, int16_t* produced) {
  *produced = 0;
  if (r->result == nullptr) return GPS_ERR_NULL_RESULT;
  auto* reply = static_cast<SetTimeReplyRecord*>(r->result);
  copy_from_packet(&reply->reply, data, length, 1);
  reply->accepted = reply->reply == 0x59 ? 1 : 0;  // "Y"
  *produced = sizeof(SetTimeReplyRecord);
  return GPS_OK;
}

// Stores a measurement in its satellite's slot instead of in a request's result, which is why the
// request is left unnamed. The SV number in the packet picks the slot, so it is range-checked
// before it is used as an index.
GpsStatus decode_raw_measurement_slot(const uint8_t* data, int16_t length, DataRequest*, int16_t* produced) {
  *produced = 0;
  if (length < 1) return GPS_ERR_RECEIVE;
  const uint8_t sv = data[0];
  if (sv < kSvFirst || sv > kSvLast) return GPS_ERR_RECEIVE;
  const int16_t slot = static_cast<int16_t>(kRawSlotBase + sv);
  uint8_t* half = gps_slot_write_buffer(slot);
  if (half == nullptr) return GPS_ERR_RECEIVE;
  copy_from_packet(half, data, length, kRawMeasurement.size);
  gps_order_fields(half, kRawMeasurement.fields);
  *produced = kRawMeasurement.size;
  // The commit comes last, after copying and conversion, so that what is committed is a complete
  // record in host order. The error returns above leave the slot uncommitted.
  gps_slot_commit(slot);
  return GPS_OK;
}

// Rebuilds the 21-byte selection record as the 32-byte one. The input length must match exactly.
// `out` and `in` must not overlap: the floats move from offset 5 to the front and would overwrite
// the SV numbers before those are copied. For a first byte of 0x14 the result is 4 + 8 + 0x40 =
// 0x4C.
GpsStatus translate_selection4(uint8_t* out, const uint8_t* in, int16_t in_length, int16_t* out_length) {
  *out_length = 0;
  if (in_length != static_cast<int16_t>(sizeof(SatelliteSelectionRecord21))) return GPS_ERR_RECEIVE;
  // Dimension kept, the old bit 4 becomes the selection-mode bit 3, count 4.
  out[0] = static_cast<uint8_t>((in[0] & 0x07) + ((in[0] & 0x10) >> 1) + 0x40);
  // The 16 bytes are the four floats starting at pdop, moved as one block; this relies on their
  // having the same order in both records. They are copied without conversion, so they keep the
  // byte order of the input.
  std::memcpy(out + offsetof(SatelliteSelectionRecord32, pdop), in + offsetof(SatelliteSelectionRecord21, pdop), 16);
  std::memcpy(out + offsetof(SatelliteSelectionRecord32, sv), in + offsetof(SatelliteSelectionRecord21, sv), 4);
  *out_length = sizeof(SatelliteSelectionRecord32);
  return GPS_OK;
}
