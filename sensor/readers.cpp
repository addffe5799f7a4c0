// Latest-copy readers (request type 0): copy the newest committed record of
// an item out of its slot; some ask the sensor when nothing is stored yet.
#include "sensor/codecs.h"
#include "sensor/items.h"
#include "sensor/slots.h"
#include "sensor/wire.h"

namespace {
enum class OnMiss { ask, wait };

GpsStatus read_latest(DataRequest* r, int16_t slot, int16_t record_item, OnMiss miss) {
  if (const uint8_t* copy = gps_slot_read_begin(slot)) {
    gps_copy_bytes(r->result, copy, gps_latest_record_size(record_item));
    gps_slot_read_end(slot);
    return GPS_OK;
  }
  // Ask so the standing record fills the slot; the send result is not reported.
  if (miss == OnMiss::ask) (void)gps_send_packet(r->request_id, nullptr, 0);
  return GPS_ERR_NO_DATA;
}

GpsStatus read_own_slot(DataRequest* r, OnMiss miss) { return read_latest(r, r->item, r->item, miss); }
}  // namespace

GpsStatus build_get_selection(DataRequest* r) { return read_own_slot(r, OnMiss::ask); }
GpsStatus build_get_status(DataRequest* r) { return read_own_slot(r, OnMiss::ask); }
GpsStatus build_get_version(DataRequest* r) { return read_own_slot(r, OnMiss::ask); }
GpsStatus build_get_gps_time(DataRequest* r) { return read_own_slot(r, OnMiss::ask); }
GpsStatus build_get_position(DataRequest* r) { return read_own_slot(r, OnMiss::wait); }
GpsStatus build_get_velocity(DataRequest* r) { return read_own_slot(r, OnMiss::wait); }
GpsStatus build_get_extended_fix(DataRequest* r) { return read_own_slot(r, OnMiss::wait); }

GpsStatus build_get_raw_measurement(DataRequest* r) {
  if (!r->params) return GPS_ERR_MORE_INFO;
  const int16_t sv = *static_cast<const uint8_t*>(r->params);
  if (sv < 1 || sv > 32) return GPS_ERR_NO_DATA;
  return read_latest(r, static_cast<int16_t>(7 + sv), r->item, OnMiss::wait);
}
