// Decoding of the family's other packets, what they say, and their watch.
#include "sensor/family.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "sensor/convert.h"
#include "sensor/field_order.h"
#include "sensor/items.h"
#include "sensor/wire.h"

namespace {

// Same offsets as the extended fix layout in the fixed decoders; a change to one usually has to be
// made in the other.
constexpr FieldRun kFixFields[] = {shorts(2, 3), longs(8, 4), shorts(30)};
constexpr FieldRun kPrimaryFields[] = {longs(1), shorts(5, 2), shorts(15)};
// Bytes 0 to 3, 12 to 15 and everything from 64 on are in no run and stay as received.
constexpr FieldRun kSupplementalFields[] = {longs(4), shorts(8, 2), floats(16, 2), longs(24), floats(28, 2),
                                            doubles(36, 3), floats(60)};
constexpr FieldRun kSelectionFields[] = {floats(1, 4)};

// One accepted packet form. Id and sub-id choose the row; the lengths are tested only afterwards,
// so a wrong length is an error and not a reason to try the next row.
struct Layout {
  uint8_t id;
  int16_t sub_id;  // -1: none
  int16_t shortest, longest;
  // With this set a fix may have 56 or 64 bytes but not 60.
  bool ends_only;  // only the two lengths, not those between
  FamilyKind kind;
  RecordLayout record;
};
// | id | sub-id | lengths | ends only | kind | record |
constexpr Layout kLayouts[] = {
    {kFamilySuperId, kExtendedFixSubId, 56, 64, true, FamilyKind::fix, {sizeof(FamilyFixRecord), kFixFields}},
    {kFamilySuperId, kPrimaryTimingSubId, 17, 17, true, FamilyKind::primary_timing,
     {sizeof(PrimaryTimingRecord), kPrimaryFields}},
    {kFamilySuperId, kSupplementalTimingSubId, 68, 68, true, FamilyKind::supplemental_timing,
     {sizeof(SupplementalTimingRecord), kSupplementalFields}},
    {kFamilySelectionId, -1, 18, 18 + 32, false, FamilyKind::selection_count,
     {sizeof(SelectionCountRecord), kSelectionFields}},
};
static_assert(layout_extent(kFixFields) <= static_cast<int>(sizeof(FamilyFixRecord)));
static_assert(layout_extent(kPrimaryFields) == static_cast<int>(sizeof(PrimaryTimingRecord)));
static_assert(layout_extent(kSupplementalFields) == 64);
static_assert(layout_extent(kSelectionFields) == 17);

// Scales a signed 32-bit half circle to degrees: 2^30 times this is 90.
constexpr double kSemicircle = 180.0 / 2147483648.0;  // degrees per 2^-31 semicircle

// The index is the alarm bit. Entries without a text are null pointers, here bits 5 to 15, and the
// lookup functions pass that null on to the caller.
constexpr const char* kCriticalAlarms[16] = {
    "ROM checksum error", "RAM check failed", "power supply failure", "FPGA check failed",
    "oscillator control voltage at rail",
};
constexpr const char* kMinorAlarms[16] = {
    "control voltage near rail", "antenna open", "antenna shorted", "not tracking satellites",
    "not disciplining the oscillator", "self-survey in progress", "no stored position", "leap second pending",
    "in test mode", "position questionable", "stored data corrupt", "almanac not current",
};

// Raw packet callback behind the watch. It decodes into a local packet, so the reference given to
// `fn` is valid only during the call; a receiver that needs the data later must copy it. Packets
// that fail to decode are dropped without a call.
void delivered(GpsStatus status, void* result, int16_t, DataRequest* request) {
  if (status != 0 || result == nullptr) return;
  auto* w = static_cast<FamilyWatch*>(request->user);
  FamilyPacket p;
  const auto& raw = *static_cast<const RawPacketRecord*>(result);
  // Inside delivery: the packet's own length, not the block's.
  const int16_t length = std::min<int16_t>(gps_delivered_length(), kRawPacketMax);
  // The kind needs its own test because an 0x8F packet with another sub-id also decodes with
  // GPS_OK, as kind none.
  if (gps_decode_family(raw.header.response_id, raw.data, length, &p) == GPS_OK && p.kind != FamilyKind::none &&
      w->fn)
    w->fn(p, w->user);
}

}  // namespace

// Takes the first row whose id and sub-id match, checks the length, then copies and converts. All
// checks come before the first write, which keeps `out` unchanged on an error.
GpsStatus gps_decode_family(uint8_t id, const uint8_t* data, int16_t length, FamilyPacket* out) {
  for (const Layout& l : kLayouts) {
    if (l.id != id) continue;
    if (l.sub_id >= 0 && (length < 1 || data[0] != l.sub_id)) continue;
    if (length < l.shortest || length > l.longest) return GPS_ERR_RECEIVE;
    if (l.ends_only && length != l.shortest && length != l.longest) return GPS_ERR_RECEIVE;
    // The length test above guarantees that byte 17, the count, exists. A 22-byte packet has room
    // for 22 - 18 = 4 SV numbers, so a count of 5 is refused.
    if (l.kind == FamilyKind::selection_count && data[17] > std::min<int>(length - 18, 32)) return GPS_ERR_RECEIVE;
    // Clears the whole buffer, so a short packet shows zeros and nothing from an earlier decode
    // into the same object.
    std::memset(out->record, 0, sizeof out->record);
    gps_copy_bytes(out->record, data, std::min<int16_t>(length, l.record.size));
    gps_order_fields(out->record, l.record.fields);
    out->kind = l.kind;
    return GPS_OK;
  }
  out->kind = FamilyKind::none;
  return GPS_OK;
}

// Callers must test the return value before using `out`: for supplemental timing it is filled even
// when a non-finite angle makes the result false.
bool gps_family_position(const FamilyPacket& p, FamilyPosition* out) {
  if (p.kind == FamilyKind::fix) {
    const auto& r = p.as<FamilyFixRecord>();
    double lon = r.longitude * kSemicircle;
    // Brings the upper half of a 0 to 360 range below zero: 270 degrees becomes -90.
    if (lon > 180.0) lon -= 360.0;
    *out = {r.latitude * kSemicircle * GPS_RAD_PER_DEG, lon * GPS_RAD_PER_DEG, r.height_mm / 1000.0};
    return true;
  }
  if (p.kind == FamilyKind::supplemental_timing) {
    const auto& r = p.as<SupplementalTimingRecord>();
    *out = {r.latitude, r.longitude, r.height};
    return std::isfinite(r.latitude) && std::isfinite(r.longitude);
  }
  return false;
}

void gps_family_fix_velocity(const FamilyFixRecord& r, float velocity[3]) {
  // The scale bit sets the step for all three components: a raw 200 is 4 m/s when coarse and 1 m/s
  // otherwise.
  const float unit = (r.velocity_scale & kFixVelocityCoarse) ? 0.020f : 0.005f;
  for (int i = 0; i < 3; ++i) velocity[i] = r.velocity[i] * unit;
}

// The milliseconds are divided as a double and then narrowed to float, which late in the week
// resolves only 1/16 second.
bool gps_family_time(const FamilyPacket& p, GpsTimeRecord* out) {
  if (p.kind == FamilyKind::fix) {
    const auto& r = p.as<FamilyFixRecord>();
    *out = {static_cast<float>(r.time_of_week_ms / 1000.0), static_cast<int16_t>(r.week),
            static_cast<float>(r.utc_offset)};
    return true;
  }
  if (p.kind == FamilyKind::primary_timing) {
    const auto& r = p.as<PrimaryTimingRecord>();
    *out = {static_cast<float>(r.time_of_week), static_cast<int16_t>(r.week), static_cast<float>(r.utc_offset)};
    return true;
  }
  return false;
}

void gps_family_selection(const SelectionCountRecord& r, SatelliteSelectionRecord32* out) {
  // The count has four bits in the mode byte, so it is cut to 15 and further SV numbers are
  // dropped. Mode 0x0C with count 6 gives 0x6C.
  const int n = std::min<int>(r.count, 15);
  *out = {};
  out->mode = static_cast<uint8_t>((r.mode & 0x0F) | n << 4);
  out->pdop = r.pdop;
  out->hdop = r.hdop;
  out->vdop = r.vdop;
  out->tdop = r.tdop;
  for (int i = 0; i < n; ++i) out->sv[i] = static_cast<uint8_t>(r.sv[i]);
}

// Mode 7 is what a timing receiver holding its surveyed position reports;
// the other numbers are shown as they are.
const char* gps_receiver_mode_name(uint8_t mode) { return mode == 7 ? "over-determined clock" : nullptr; }

const char* gps_critical_alarm_text(int bit) { return bit >= 0 && bit < 16 ? kCriticalAlarms[bit] : nullptr; }
const char* gps_minor_alarm_text(int bit) { return bit >= 0 && bit < 16 ? kMinorAlarms[bit] : nullptr; }

// The callback and its argument are stored before the hooks are registered, so they are in place
// for the first packet. The hooks get `w` itself as their user pointer, so it must stay at the
// same address while registered.
GpsStatus gps_watch_family(FamilyWatch* w, FamilyFn fn, void* user) {
  w->fn = fn;
  w->user = user;
  // Packets of any length: the decoder above checks each layout's.
  constexpr uint8_t kIds[2] = {kFamilySuperId, kFamilySelectionId};
  constexpr int16_t kLengths[2] = {-1, -1};
  return gps_hook_raw_packets(&w->hooks, 2, kIds, kLengths, delivered, w);
}

void gps_unwatch_family(FamilyWatch* w) { gps_cancel_raw_packets(&w->hooks); }
