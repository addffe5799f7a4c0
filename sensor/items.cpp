// The data item table, dispatch, pending lists and delivery.
#include "sensor/items.h"

#include <span>

#include "sensor/codecs.h"
#include "sensor/core.h"
#include "sensor/records.h"
#include "sensor/slots.h"
#include "sensor/wire.h"

namespace {

// Keeps a table indexed by item id and runs requests through it. gps_build_item_table must come
// first: it copies the edition's rows, derives the packet routes and queues the standing records.
// gps_dispatch stamps a request from its row, checks it, queues it if an answer is expected and
// calls the builder. gps_deliver offers a packet to the queued records, decodes it and wakes the
// waiter or runs the callback. Callers and tick work share the pending lists, so linking and
// unlinking run in a critical section.
struct ItemRow {
  int16_t item;
  uint8_t sent;
  uint8_t answer;
  int16_t length;
  GpsBuildFn build;
  GpsDecodeFn decode;
};

// As an answer id this goes with a null decoder, which keeps the row out of the routes and out of
// the queued types.
constexpr uint8_t NONE = 0;
constexpr uint8_t PER = GPS_ID_PER_REQUEST;

// clang-format off
constexpr ItemRow kTable108[] = {
  //  id                           sent  answer length builder                      decoder
  {ITEM_SAT_SELECTION,             0x24, 0x6D,  -1, build_get_selection,         decode_selection},
  {ITEM_HEALTH,                    0x26, 0x46,   2, build_get_status,            decode_two_bytes},
  {ITEM_SOFTWARE_VERSION,          0x1F, 0x45,  10, build_get_version,           decode_version},
  {ITEM_POSITION_LLA,              0x37, 0x84,  36, build_get_position,          decode_position},
  {ITEM_POSITION_XYZ,              0x37, 0x83,  36, build_get_position,          decode_position},
  {ITEM_VELOCITY,                  0x37, 0x56,  20, build_get_velocity,          decode_velocity},
  {ITEM_RAW_MEASUREMENT,           0x3A, 0x5A,  25, build_get_raw_measurement,   decode_raw_measurement_slot},
  {ITEM_GPS_TIME,                  0x21, 0x41,  10, build_get_gps_time,          decode_gps_time},
  {ITEM_FIX_EXTENDED,              0x8E, 0x8F,  56, build_get_extended_fix,      decode_extended_fix},
  {ITEM_SET_GPS_TIME,              0x2E, 0x4E,   1, build_set_gps_time,          decode_set_time_reply},
  {ITEM_SET_POSITION,              0x32, NONE,   0, build_set_initial_position,  nullptr},
  {ITEM_SYSTEM_DATA,               0x38, 0x58,   3, build_load_page,             decode_page},
  {ITEM_OPERATING_PARAMS,          0x2C, 0x4C,  17, build_operating_parameters,  decode_operating_parameters},
  {ITEM_SAT_ENABLE,                0x39, 0x59,   2, build_satellite_enable,      decode_two_bytes},
  {ITEM_FILTER_PARAMS,             0x71, 0x72,  31, build_filter_parameters,     decode_filter_parameters},
  {ITEM_ALTITUDE_FILTER,           0x73, 0x74,   4, build_altitude_filter,       decode_altitude_filter},
  {ITEM_SOLUTION_MODE,             0x75, 0x76,   1, build_solution_mode,         decode_solution_mode},
  {ITEM_IO_OPTIONS,                0x35, 0x55,   4, build_io_options,            decode_io_options},
  {ITEM_CLEAR_MEMORY,              0x1E, NONE,   0, build_clear_memory,          nullptr},
  {ITEM_FIX_MODE,                  0x22, NONE,   0, build_fix_mode,              nullptr},
  {ITEM_RESET,                     0x25, NONE,   0, build_bare_request,          nullptr},
  {ITEM_2D_ALTITUDE,               0x2A, NONE,   0, build_2d_altitude,           nullptr},
  {ITEM_SUPER_REQUEST,             NONE, PER,    0, build_super_request,         decode_super_reply},
  {ITEM_RAW_PACKET,                NONE, PER,    0, build_raw_request,           decode_raw_packet},
  {ITEM_QUERY_SYSTEM_DATA,         0x38, 0x58,   0, build_request_page,          decode_page},
  {ITEM_QUERY_GPS_TIME,            0x21, 0x41,  10, build_bare_request,          decode_gps_time},
  {ITEM_QUERY_SIGNAL_LEVELS,       0x27, 0x47,  -1, build_bare_request,          decode_signal_levels},
  {ITEM_QUERY_TRACKING,            0x3C, 0x5C,  24, build_prn_request,           decode_tracking_status},
  {ITEM_QUERY_HEALTH,              0x26, 0x46,   2, build_bare_request,          decode_two_bytes},
  {ITEM_QUERY_MACHINE_STATUS,      0x26, 0x4B,  -1, build_bare_request,          decode_machine_status},
  {ITEM_QUERY_RAW_MEASUREMENT,     0x3A, 0x5A,  25, build_prn_request,           decode_raw_measurement},
  {ITEM_QUERY_EPHEMERIS_STATUS,    0x3B, 0x5B,  16, build_prn_request,           decode_ephemeris_status},
  {ITEM_QUERY_SAT_SELECTION,       0x24, 0x6D,  -1, build_bare_request,          decode_selection},
  {ITEM_HOOK_POSITION_LLA,         NONE, 0x84,  36, build_nothing,               decode_position},
  {ITEM_HOOK_POSITION_XYZ,         NONE, 0x83,  36, build_nothing,               decode_position},
  {ITEM_HOOK_VELOCITY,             NONE, 0x56,  20, build_nothing,               decode_velocity},
  {ITEM_HOOK_RAW_MEASUREMENT,      NONE, 0x5A,  25, build_nothing,               decode_raw_measurement},
  {ITEM_HOOK_EPHEMERIS_STATUS,     NONE, 0x5B,  16, build_nothing,               decode_ephemeris_status},
  {ITEM_HOOK_SAT_SELECTION,        NONE, 0x6D,  -1, build_nothing,               decode_selection},
  {ITEM_HOOK_GPS_TIME,             NONE, 0x41,  10, build_nothing,               decode_gps_time},
  {ITEM_HOOK_ALMANAC_PAGE,         NONE, 0x40,  39, build_nothing,               decode_satellite_almanac},
  {ITEM_HOOK_FIX_EXTENDED,         NONE, 0x8F,  56, build_nothing,               decode_extended_fix},
  {ITEM_HOOK_ANY_PACKET,           NONE, PER,    0, build_raw_hook,              decode_raw_packet},
};

// Here the selection answer is 0x44 with a fixed length of 21 instead of 0x6D with any length. Ids
// without a row, such as 7, 8 and 14, keep a null builder and are refused by gps_dispatch.
constexpr ItemRow kTable106[] = {
  //  id                           sent  answer length builder                      decoder
  {ITEM_SAT_SELECTION,             0x24, 0x44,  21, build_get_selection,         decode_selection},
  {ITEM_HEALTH,                    0x26, 0x46,   2, build_get_status,            decode_two_bytes},
  {ITEM_SOFTWARE_VERSION,          0x1F, 0x45,  10, build_get_version,           decode_version},
  {ITEM_POSITION_LLA,              0x37, 0x84,  36, build_get_position,          decode_position},
  {ITEM_VELOCITY,                  0x37, 0x56,  20, build_get_velocity,          decode_velocity},
  {ITEM_GPS_TIME,                  0x21, 0x41,  10, build_get_gps_time,          decode_gps_time},
  {ITEM_SET_GPS_TIME,              0x2E, 0x4E,   1, build_set_gps_time,          decode_set_time_reply},
  {ITEM_SET_POSITION,              0x32, NONE,   0, build_set_initial_position,  nullptr},
  {ITEM_SYSTEM_DATA,               0x38, 0x58,   3, build_load_page,             decode_page},
  {ITEM_IO_OPTIONS,                0x35, 0x55,   4, build_io_options,            decode_io_options},
  {ITEM_RAW_PACKET,                NONE, PER,    0, build_raw_request,           decode_raw_packet},
  {ITEM_QUERY_SYSTEM_DATA,         0x38, 0x58,   0, build_request_page,          decode_page},
  {ITEM_QUERY_GPS_TIME,            0x21, 0x41,  10, build_bare_request,          decode_gps_time},
  {ITEM_QUERY_SIGNAL_LEVELS,       0x27, 0x47,  -1, build_bare_request,          decode_signal_levels},
  {ITEM_QUERY_TRACKING,            0x3C, 0x5C,  24, build_prn_request,           decode_tracking_status},
  {ITEM_QUERY_HEALTH,              0x26, 0x46,   2, build_bare_request,          decode_two_bytes},
  {ITEM_QUERY_MACHINE_STATUS,      0x26, 0x4B,  -1, build_bare_request,          decode_machine_status},
  {ITEM_QUERY_RAW_MEASUREMENT,     0x3A, 0x5A,  25, build_prn_request,           decode_raw_measurement},
  {ITEM_HOOK_POSITION_LLA,         NONE, 0x84,  36, build_nothing,               decode_position},
  {ITEM_HOOK_VELOCITY,             NONE, 0x56,  20, build_nothing,               decode_velocity},
  {ITEM_HOOK_ANY_PACKET,           NONE, PER,    0, build_raw_hook,              decode_raw_packet},
};

// Items with a standing record and the size their latest copy has.
struct LatestItem {
  int16_t item;
  int16_t record_size;
};
// In edition 1.06 three of these ids are ITEM_NONE, so each loop skips them; otherwise item 0
// would pass for a latest-copy item.
constexpr LatestItem kLatest[] = {
  {ITEM_SAT_SELECTION,    sizeof(SatelliteSelectionRecord)},
  {ITEM_HEALTH,           sizeof(ReceiverHealthRecord)},
  {ITEM_SOFTWARE_VERSION, sizeof(SoftwareVersionRecord)},
  {ITEM_POSITION_LLA,     sizeof(PositionRecord)},
  {ITEM_POSITION_XYZ,     sizeof(XyzPositionRecord)},
  {ITEM_VELOCITY,         sizeof(VelocityRecord)},
  {ITEM_RAW_MEASUREMENT,  sizeof(RawMeasurementRecord)},
  {ITEM_GPS_TIME,         sizeof(GpsTimeRecord)},
  {ITEM_FIX_EXTENDED,     sizeof(ExtendedFixRecord)},
};
// clang-format on

constexpr std::span<const ItemRow> edition_rows() {
  if constexpr (fd::kEdition106) return kTable106;
  else return kTable108;
}

ItemDescriptor table[GPS_ITEM_ROWS];
PacketRoutes routes[256];
DataRequest standing[GPS_SLOT_COUNT];
int16_t current_length = 0;

bool valid_item(int16_t item) { return item >= 1 && item <= GPS_ITEM_LAST; }

bool in_list(const DataRequest* head, const DataRequest* r) {
  for (; head; head = head->next)
    if (head == r) return true;
  return false;
}

// Checks of a request that is to be queued (types 2, 3 and 4).
GpsStatus check_queued(const ItemDescriptor& row, const DataRequest* r, bool needs_result) {
  if (gps_comm_unavailable()) return GPS_ERR_NOT_AVAILABLE;
  if (!row.decode) return GPS_ERR_INVALID_TYPE;
  if (needs_result && !r->result) return GPS_ERR_NULL_RESULT;
  return GPS_OK;
}

GpsStatus check_type(const ItemDescriptor& row, const DataRequest* r) {
  switch (r->type) {
    case GPS_REQ_LATEST:
      return r->result ? GPS_OK : GPS_ERR_NULL_RESULT;
    case GPS_REQ_SEND:
      return GPS_OK;
    case GPS_REQ_WAIT:
      return check_queued(row, r, true);
    case GPS_REQ_CALLBACK:
      return r->callback ? check_queued(row, r, true) : GPS_ERR_NULL_CALLBACK;
    case GPS_REQ_HOOK:  // edition 1.06 treats a hook like a callback request
      return r->callback ? check_queued(row, r, fd::kEdition106) : GPS_ERR_NULL_CALLBACK;
    default:
      return GPS_ERR_INVALID_TYPE;
  }
}

bool queued_type(int16_t type) { return type >= GPS_REQ_WAIT && type <= GPS_REQ_HOOK; }
// These leave the queue with their first answer; hooks and the type 0 standing records stay for
// later packets.
bool one_shot(int16_t type) { return type == GPS_REQ_WAIT || type == GPS_REQ_CALLBACK; }

}  // namespace

void gps_build_item_table() {
  // The first byte in memory is 0x12 on a big-endian host and 0x34 on a little-endian one, so the
  // flag becomes 1 or 0.
  const uint16_t probe = 0x1234;
  gps_host_big_endian.store(*reinterpret_cast<const uint8_t*>(&probe) == 0x12 ? 1 : 0);

  CriticalSection cs;
  // This also clears the pending heads: requests still queued are neither called back nor
  // released.
  for (int16_t i = 0; i < GPS_ITEM_ROWS; ++i) table[i] = ItemDescriptor{i, 0, 0, 0, nullptr, nullptr, nullptr};
  for (const ItemRow& row : edition_rows())
    table[row.item] = ItemDescriptor{row.item, row.sent, row.answer, row.length, row.build, row.decode, nullptr};
  for (int id = 0; id < 256; ++id) {
    PacketRoutes& route = routes[id];
    route.count = 0;
    // Going up through the ids gives each route its ascending order. With the 1.08 table, id 0x5A
    // collects items 7, 57, 58, 67, 75 and 81, six of the eight places.
    for (int16_t item = 1; item <= GPS_ITEM_LAST; ++item) {
      const ItemDescriptor& row = table[item];
      // The decoder test is needed because rows without an answer have response id 0 and would
      // otherwise be routed for packet id 0.
      if (!row.decode || (row.response_id != id && row.response_id != GPS_ID_PER_REQUEST)) continue;
      if (route.count < GPS_ROUTES_PER_ID) route.rows[route.count++] = item;
    }
  }
  for (DataRequest& r : standing) r = DataRequest{};
  for (const LatestItem& latest : kLatest) {
    if (latest.item == ITEM_NONE) continue;
    ItemDescriptor& row = table[latest.item];
    DataRequest& r = standing[latest.item];
    r.type = GPS_REQ_LATEST;
    r.request_id = row.request_id;
    r.response_id = row.response_id;
    r.length = row.length;
    r.item = latest.item;
    // Direct assignment is enough: the list was emptied above, and gps_dispatch does not queue
    // type 0 reads behind this record.
    row.pending = &r;
  }
}

const ItemDescriptor* gps_item_row(int16_t item) {
  return (item >= 0 && item <= GPS_ITEM_LAST) ? &table[item] : nullptr;
}

const PacketRoutes& gps_routes_for(uint8_t packet_id) { return routes[packet_id]; }

DataRequest* gps_standing_record(int16_t item) {
  for (const LatestItem& latest : kLatest)
    if (latest.item != ITEM_NONE && latest.item == item) return &standing[item];
  return nullptr;
}

int16_t gps_latest_record_size(int16_t item) {
  for (const LatestItem& latest : kLatest)
    if (latest.item != ITEM_NONE && latest.item == item) return latest.record_size;
  return 0;
}

GpsStatus gps_dispatch(int16_t item, DataRequest* r) {
  if (!valid_item(item) || !table[item].build) return GPS_ERR_INVALID_ITEM;
  const ItemDescriptor& row = table[item];
  r->request_id = row.request_id;
  r->response_id = row.response_id;
  r->length = row.length;
  if (GpsStatus refused = check_type(row, r)) return refused;

  const bool queued = queued_type(r->type);
  if (queued) gps_pending_add(item, r);
  if (r->type == GPS_REQ_WAIT) gps_wait_arm(&r->waiting);
  if (GpsStatus built = row.build(r)) {
    if (queued) gps_pending_remove(r);
    return built;
  }
  if (r->type == GPS_REQ_WAIT) {
    if (gps_wait_for(&r->waiting, r->timeout_ticks) == GPS_ERR_TIMEOUT) {
      gps_pending_remove(r);
      return GPS_ERR_TIMEOUT;
    }
    return r->status;
  }
  return GPS_OK;
}

// Appends at the tail, so of several one-shot requests for the same answer the oldest is offered
// the packet first.
void gps_pending_add(int16_t item, DataRequest* r) {
  if (!valid_item(item) || !r) return;
  CriticalSection cs;
  // A record already queued stays queued once: linking it again would make
  // the list a cycle.
  if (in_list(table[item].pending, r)) return;
  // Cleared only after the duplicate test: on a record already queued this would cut off
  // everything behind it.
  r->next = nullptr;
  DataRequest** link = &table[item].pending;
  while (*link) link = &(*link)->next;
  *link = r;
}

// Null means that the record was not in its item's list, for instance because its answer has
// already been delivered.
DataRequest* gps_pending_remove(DataRequest* r) {
  if (!r || !valid_item(r->item)) return nullptr;
  CriticalSection cs;
  for (DataRequest** link = &table[r->item].pending; *link; link = &(*link)->next) {
    if (*link == r) {
      *link = r->next;
      r->next = nullptr;
      return r;
    }
  }
  return nullptr;
}

void gps_deliver(int16_t item, uint8_t packet_id, const uint8_t* data, int16_t length) {
  if (!valid_item(item) || !table[item].decode) return;
  const GpsDecodeFn decode = table[item].decode;
  DataRequest* next = nullptr;
  for (DataRequest* r = table[item].pending; r; r = next) {
    next = r->next;
    if (r->response_id != packet_id || (r->length != length && r->length != -1)) continue;

    const bool lend = !r->result && r->type != GPS_REQ_HOOK;
    if (lend) r->result = gps_slot_write_buffer(r->item);
    int16_t produced = 0;
    GpsStatus status = GPS_ERR_NULL_RESULT;
    if (r->result) {
      current_length = length;
      status = decode(data, length, r, &produced);
    }
    if (lend) {
      const bool had_half = r->result != nullptr;
      r->result = nullptr;
      if (had_half && status == 0) gps_slot_commit(r->item);
    }
    if (status == GPS_NOT_MINE) continue;

    // Once released or called back the record is the caller's again: read
    // nothing of it afterwards.
    const int16_t type = r->type;
    r->status = status;
    if (one_shot(type)) gps_pending_remove(r);
    if (type == GPS_REQ_WAIT) {
      gps_wait_release(&r->waiting);
    } else if (r->callback) {
      r->callback(status, r->result, produced, r);
    }
    if (one_shot(type)) return;
  }
}

// The value is not reset after a decode, so outside a decoder it is just the length of the last
// packet decoded.
int16_t gps_delivered_length() { return current_length; }
