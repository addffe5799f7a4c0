// Ready-made notification hooks and their callbacks. The callbacks run in
// the tick work; the foreground tests and clears what they touch, so every
// counter, mask and flag is updated atomically.
#include "sensor/hooks.h"

#include <atomic>
#include <cstring>

#include "sensor/core.h"
#include "sensor/items.h"
#include "sensor/records.h"
#include "sensor/wire.h"

namespace {


// Result buffers: the position and velocity hooks decode nothing in edition
// 1.08 (their packets reach the counter as "no result buffer"); edition 1.06
// needs a buffer for every hook.
PositionRecord position_record;
VelocityRecord velocity_record;
RawMeasurementRecord raw_record;
SatelliteAlmanacRecord almanac_record;
EphemerisStatusRecord ephemeris_record;

GpsStandingHook position_hook, velocity_hook, raw_hook, almanac_hook, ephemeris_hook;


void* counting_buffer(void* record) { return fd::kEdition106 ? record : nullptr; }

// A null result reads as 0, which both callers reject because it lies below their lowest SV
// number.
uint8_t first_byte(const void* result) { return result ? *static_cast<const uint8_t*>(result) : 0; }

// A null flag is skipped, so the pointers in an EphemerisWatch are optional. The release store
// makes everything written before it, such as a table entry, visible to a foreground that reads
// the flag with acquire.
void set_flag(uint8_t* flag) {
  if (flag) std::atomic_ref<uint8_t>(*flag).store(1, std::memory_order_release);
}

}  // namespace

GpsStatus gps_hook_position(uint16_t* counter) {
  // `once` has to be read before the registration clears it. A repeated call gets GPS_ERR_BUSY and
  // must leave alone a counter the first hook may still be bumping.
  if (position_hook.once && counter) *counter = 0;
  return gps_register_standing_hook(position_hook, ITEM_HOOK_POSITION_LLA, counting_buffer(&position_record),
                       gps_count_event, counter);
}

GpsStatus gps_hook_velocity(uint16_t* counter) {
  if (velocity_hook.once && counter) *counter = 0;
  return gps_register_standing_hook(velocity_hook, ITEM_HOOK_VELOCITY, counting_buffer(&velocity_record),
                       gps_count_event, counter);
}

GpsStatus gps_hook_raw_data(uint32_t* sv_mask) {
  return gps_register_standing_hook(raw_hook, ITEM_HOOK_RAW_MEASUREMENT, &raw_record, gps_mark_sv, sv_mask);
}

GpsStatus gps_hook_almanac(uint32_t* sv_mask) {
  if (almanac_hook.once && sv_mask) *sv_mask = 0;
  return gps_register_standing_hook(almanac_hook, ITEM_HOOK_ALMANAC_PAGE, &almanac_record, gps_mark_sv, sv_mask);
}

GpsStatus gps_hook_ephemeris(EphemerisWatch* watch) {
  return gps_register_standing_hook(ephemeris_hook, ITEM_HOOK_EPHEMERIS_STATUS, &ephemeris_record,
                       gps_store_ephemeris, watch);
}

// The counter is 16 bits wide and wraps from 65535 to 0, so a poller should look for a change or
// clear it, not expect a running total.
void gps_count_event(GpsStatus status, void*, int16_t, DataRequest* request) {
  const bool counts = status == 0 || (!fd::kEdition106 && status == GPS_ERR_NULL_RESULT);
  if (!counts || !request->user) return;
  std::atomic_ref<uint16_t>(*static_cast<uint16_t*>(request->user)).fetch_add(1, std::memory_order_relaxed);
}

void gps_mark_sv(GpsStatus status, void* result, int16_t, DataRequest* request) {
  if (status != 0 || !request->user) return;
  const uint8_t sv = first_byte(result);
  // The range check keeps the shift within 0..31: SV 1 sets bit 0 and SV 32 sets bit 31, while SV
  // 0 would give a negative shift.
  if (sv < 1 || sv > 32) return;
  std::atomic_ref<uint32_t>(*static_cast<uint32_t*>(request->user))
      .fetch_or(uint32_t{1} << (sv - 1), std::memory_order_relaxed);
}

void gps_store_ephemeris(GpsStatus status, void* result, int16_t, DataRequest* request) {
  auto* watch = static_cast<EphemerisWatch*>(request->user);
  if (status != 0 || !watch) return;
  // While `hold` is non-zero the foreground keeps the table to itself: the new record is dropped,
  // not queued, and only the overrun flag tells of it.
  if (watch->hold && std::atomic_ref<uint8_t>(*watch->hold).load(std::memory_order_acquire)) {
    set_flag(watch->overrun);
    return;
  }
  const uint8_t sv = first_byte(result);
  if (sv < 1 || sv > 31 || !watch->table) {
    set_flag(watch->overrun);
    return;
  }
  // Entry 5, for example, starts at 36 + 18 * 5 = 126. The highest accepted number, 31, starts at
  // 594 and ends at 612, so the table needs at least 612 bytes.
  uint8_t* entry = watch->table + GPS_EPHEMERIS_TABLE_HEAD + GPS_EPHEMERIS_ENTRY * sv;
  const int16_t fresh = 0;
  // The table is a plain byte pointer with no promised alignment, hence memcpy for the 16-bit
  // marker.
  std::memcpy(entry, &fresh, sizeof fresh);
  gps_copy_bytes(entry + sizeof fresh, result, sizeof(EphemerisStatusRecord));
  // Raised last, so that a foreground seeing the flag finds the marker and the record complete.
  set_flag(watch->new_data);
}

// Only resets the hook objects; it does not call gps_cancel for a hook that is still registered.
void gps_hooks_reset_for_test() {
  for (GpsStandingHook* kind : {&position_hook, &velocity_hook, &raw_hook, &almanac_hook, &ephemeris_hook})
    *kind = GpsStandingHook{};
}

GpsStatus gps_register_standing_hook(GpsStandingHook& hook, int16_t item, void* result,
                                     GpsCallback callback, void* user) {
  // Leaves before the request is reset, so a second call cannot overwrite a request that is
  // already in use.
  if (!hook.once) return GPS_ERR_BUSY;
  hook.once = false;  // a failed registration cannot be repeated either
  hook.request = DataRequest{};
  hook.request.item = item;
  hook.request.result = result;
  hook.request.callback = callback;
  hook.request.user = user;
  return gps_hook(&hook.request, &hook.handle);
}

namespace {
// The order of the checks matters: a null request is caught together with the item range, before
// any later line reads through it, and gives GPS_ERR_INVALID_TYPE.
GpsStatus watch_refusal(const DataRequest* r) {
  if (!gps_is_awake()) return GPS_ERR_ASLEEP;
  if (!r || r->item < GPS_QUERY_FIRST || r->item > GPS_QUERY_LAST) return GPS_ERR_INVALID_TYPE;
  const ItemDescriptor* row = gps_item_row(r->item);
  if (!row || !row->build || !row->decode) return GPS_ERR_INVALID_ITEM;
  if (!r->callback) return GPS_ERR_NULL_CALLBACK;
  return r->result ? GPS_OK : GPS_ERR_NULL_RESULT;
}
}  // namespace

GpsStatus gps_watch_answers(DataRequest* r, DataRequest** handle) {
  const GpsStatus status = watch_refusal(r);
  if (status == 0) {
    // A standing record of the query's answer, queued without running its
    // builder: nothing is sent.
    const ItemDescriptor& row = *gps_item_row(r->item);
    // The request keeps its query item but takes the hook type. The ids and length must be in
    // place before gps_pending_add, since from then on an arriving packet can be matched against
    // the record.
    r->type = GPS_REQ_HOOK;
    r->request_id = row.request_id;
    r->response_id = row.response_id;
    r->length = row.length;
    gps_pending_add(r->item, r);
  }
  if (handle) *handle = status == 0 ? r : nullptr;
  return status;
}

GpsStatus gps_hook_raw_packets(GpsRawHooks* hooks, int count, const uint8_t* ids, const int16_t* lengths,
                               GpsCallback callback, void* user) {
  // A `count` above kMost is cut to 2 without an error.
  for (int i = 0; i < count && i < GpsRawHooks::kMost; ++i) {
    // A negative length means any length: the hook is registered with the full kRawPacketMax, and
    // the request's length becomes -1 only once gps_hook has accepted it.
    const int16_t copied = lengths[i] < 0 ? kRawPacketMax : lengths[i];
    hooks->blocks[i].header = {0, ids[i], 0, copied};
    DataRequest& r = hooks->requests[i];
    r = DataRequest{};
    r.item = ITEM_HOOK_ANY_PACKET;
    r.params = &hooks->blocks[i];
    r.result = &hooks->raw;
    r.callback = callback;
    r.user = user;
    const GpsStatus status = gps_hook(&r, &hooks->handles[i]);
    if (status != 0) {
      gps_cancel_raw_packets(hooks);
      return status;
    }
    if (lengths[i] < 0) {
      CriticalSection cs;  // delivery reads it in the tick work
      r.length = -1;
    }
  }
  return GPS_OK;
}

// Clearing each handle keeps a second call from passing a stale one to gps_cancel.
void gps_cancel_raw_packets(GpsRawHooks* hooks) {
  for (DataRequest*& h : hooks->handles) {
    gps_cancel(h);
    h = nullptr;
  }
}
