#include "tools/dump/packets.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "sensor/family.h"
#include "sensor/items.h"
#include "sensor/library.h"

namespace {

struct Listener {
  DumpKind kind;
  const char* name;
  int16_t item;     // the item whose decoder serves the packet
  int16_t length;   // 0: the item's own expected length
  uint8_t raw_id = 0;  // not 0: every packet of this id, of any length, for the family's decoder
};

// | kind | name | item | length |
constexpr Listener kListeners[] = {
    {DumpKind::position_lla, "position_lla", ITEM_HOOK_POSITION_LLA, 0},
    {DumpKind::position_xyz, "position_xyz", ITEM_HOOK_POSITION_XYZ, 0},
    {DumpKind::velocity, "velocity", ITEM_HOOK_VELOCITY, 0},
    {DumpKind::raw_measurement, "raw_measurement", ITEM_HOOK_RAW_MEASUREMENT, 0},
    {DumpKind::ephemeris_status, "ephemeris_status", ITEM_HOOK_EPHEMERIS_STATUS, 0},
    {DumpKind::selection, "selection", ITEM_HOOK_SAT_SELECTION, 0},
    {DumpKind::gps_time, "gps_time", ITEM_HOOK_GPS_TIME, 0},
    {DumpKind::almanac, "almanac", ITEM_HOOK_ALMANAC_PAGE, 0},
    {DumpKind::extended_fix, "extended_fix", ITEM_HOOK_FIX_EXTENDED, 0},
    {DumpKind::signal_levels, "signal_levels", ITEM_QUERY_SIGNAL_LEVELS, 0},
    {DumpKind::tracking, "tracking", ITEM_QUERY_TRACKING, 0},
    {DumpKind::health, "health", ITEM_QUERY_HEALTH, 0},
    {DumpKind::machine_status, "machine_status", ITEM_QUERY_MACHINE_STATUS, 0},
    {DumpKind::version, "version", ITEM_SOFTWARE_VERSION, 0},
    {DumpKind::io_options, "io_options", ITEM_IO_OPTIONS, 0},
    // A page answer's length depends on its type: any length, and the
    // decoder checks it against the page header.
    {DumpKind::page, "page", ITEM_QUERY_SYSTEM_DATA, -1},
    {DumpKind::operating_params, "operating_params", ITEM_OPERATING_PARAMS, 0},
    {DumpKind::filter_params, "filter_params", ITEM_FILTER_PARAMS, 0},
    {DumpKind::altitude_filter, "altitude_filter", ITEM_ALTITUDE_FILTER, 0},
    {DumpKind::solution_mode, "solution_mode", ITEM_SOLUTION_MODE, 0},
    {DumpKind::sat_enable, "sat_enable", ITEM_SAT_ENABLE, 0},
    {DumpKind::set_time_reply, "set_time_reply", ITEM_SET_GPS_TIME, 0},
    // Last, so that a 56-byte extended fix is told with its fields named.
    {DumpKind::family_fix, "family_fix", ITEM_HOOK_ANY_PACKET, -1, kFamilySuperId},
    {DumpKind::selection_count, "selection_count", ITEM_HOOK_ANY_PACKET, -1, kFamilySelectionId},
    // Names only: the kind comes from the decoded packet.
    {DumpKind::primary_timing, "primary_timing", ITEM_NONE, 0},
    {DumpKind::supplemental_timing, "supplemental_timing", ITEM_NONE, 0},
};
constexpr size_t kListenerCount = std::size(kListeners);

struct Session {
  DumpPacketFn on_packet = nullptr;
  void* user = nullptr;
  DataRequest records[kListenerCount];
  alignas(8) uint8_t results[kListenerCount][sizeof(DumpPacket::record)];
  RawPacketBlock raw_blocks[kListenerCount];
  uint8_t page_request[3] = {PAGE_OP_REQUEST, 0, 0};  // decode_page wants a page request
  DumpPacket current;
  bool taken = false;
};
Session session;

// Delivery of a packet to one of the standing records (inside the
// library's receive path): keep the decoded record for the frame.
DumpKind kind_of(FamilyKind kind) {
  switch (kind) {
    case FamilyKind::fix: return DumpKind::family_fix;
    case FamilyKind::primary_timing: return DumpKind::primary_timing;
    case FamilyKind::supplemental_timing: return DumpKind::supplemental_timing;
    case FamilyKind::selection_count: return DumpKind::selection_count;
    case FamilyKind::none: break;
  }
  return DumpKind::none;
}

// The raw packet of a family listener through the family's decoder (still
// inside delivery, so the packet's own length is at hand).
void take_family(const Listener& l, GpsStatus status, const RawPacketRecord& raw) {
  FamilyPacket decoded;
  const int16_t length = std::min<int16_t>(gps_delivered_length(), kRawPacketMax);
  if (status == GPS_OK) {
    status = gps_decode_family(l.raw_id, raw.data, length, &decoded);
    if (status == GPS_OK && decoded.kind == FamilyKind::none) return;  // another sub-id: no record of ours
  }
  DumpPacket& p = session.current;
  p.kind = status == 0 ? kind_of(decoded.kind) : l.kind;
  p.status = status;
  std::memset(p.record, 0, sizeof p.record);
  std::memcpy(p.record, decoded.record, sizeof decoded.record);
  p.produced = status == 0 ? static_cast<int16_t>(sizeof decoded.record) : 0;
  session.taken = true;
}

void take(GpsStatus status, void* result, int16_t length, DataRequest* request) {
  const Listener& l = kListeners[reinterpret_cast<uintptr_t>(request->user)];
  if (l.raw_id != 0) {
    take_family(l, status, *static_cast<const RawPacketRecord*>(result));
    return;
  }
  DumpPacket& p = session.current;
  p.kind = l.kind;
  p.status = status;
  p.produced = length > 0 ? length : 0;
  if (p.produced > static_cast<int16_t>(sizeof p.record)) p.produced = sizeof p.record;
  std::memset(p.record, 0, sizeof p.record);
  if (result) std::memcpy(p.record, result, static_cast<size_t>(p.produced));
  session.taken = true;
}

void clear_current() {
  session.current.kind = DumpKind::none;
  session.current.status = 0;
  session.current.produced = 0;
  session.taken = false;
}

}  // namespace

const char* dump_kind_name(DumpKind kind) {
  for (const Listener& l : kListeners)
    if (l.kind == kind) return l.name;
  return "unknown";
}

void dump_packets_begin(DumpPacketFn on_packet, void* user) {
  gps_sleep();
  gps_open();
  gps_wake();
  session.on_packet = on_packet;
  session.user = user;
  for (size_t i = 0; i < kListenerCount; ++i) {
    const Listener& l = kListeners[i];
    if (l.item == ITEM_NONE) continue;
    const ItemDescriptor* row = gps_item_row(l.item);
    DataRequest& r = session.records[i];
    r = DataRequest{};
    // Type 4 records stay queued and see every matching packet; nothing is
    // sent, as for the library's own hooks.
    r.type = GPS_REQ_HOOK;
    r.item = l.item;
    r.request_id = row->request_id;
    r.response_id = row->response_id;
    r.length = l.length != 0 ? l.length : row->length;
    r.result = session.results[i];
    r.params = l.kind == DumpKind::page ? session.page_request : nullptr;
    if (l.raw_id != 0) {
      session.raw_blocks[i].header = {0, l.raw_id, 0, kRawPacketMax};
      r.params = &session.raw_blocks[i];
      r.response_id = l.raw_id;
    }
    r.callback = take;
    r.user = reinterpret_cast<void*>(static_cast<uintptr_t>(i));
    gps_pending_add(l.item, &r);
  }
  clear_current();
}

void dump_packets_feed(const uint8_t* data, size_t size) {
  uint32_t seen = gps_packet_count();
  for (size_t i = 0; i < size; ++i) {
    gps_receive_byte(data[i]);  // never busy here: nothing else feeds the library
    const uint32_t count = gps_packet_count();
    if (count == seen) continue;
    seen = count;
    session.current.id = gps_last_packet_id();
    session.current.length = gps_last_packet_length();
    if (session.on_packet) session.on_packet(session.current, session.user);
    clear_current();
  }
}

uint32_t dump_packets_end() {
  const uint32_t count = gps_packet_count();
  for (DataRequest& r : session.records) gps_cancel(&r);
  gps_sleep();
  return count;
}
