// The public calls: states, range checks of each call, error texts.
#include "sensor/library.h"

#include <atomic>

#include "sensor/core.h"
#include "sensor/items.h"
#include "sensor/receive.h"
#include "sensor/slots.h"

namespace {
// Checks the public calls and passes requests on to the item dispatcher. The awake flag gates
// commands, queries and hooks, while gps_get_data and gps_cancel work in either state. gps_open
// has to come first, and only while asleep, because it rebuilds the table that gps_dispatch uses;
// gps_wake then allows traffic. Each data call tests the item against its own id range and sets
// the request type before it dispatches.
std::atomic<uint8_t> awake{0};

bool in_range(const DataRequest* r, int16_t first, int16_t last) {
  return r->item >= first && r->item <= last;
}

struct ErrorText {
  int16_t code;
  const char* text;
};
// Codes left out, such as GPS_ERR_PORT_OPEN and GPS_ERR_BAD_LENGTH, get the fallback text of
// gps_error_text.
constexpr ErrorText kErrorTexts[] = {
  {GPS_ERR_BUSY,           "Library currently busy"},
  {GPS_ERR_BUFFER_FULL,    "Buffer is full"},
  {GPS_ERR_TIMEOUT,        "Communications Timeout"},
  {GPS_ERR_INTERNAL,       "Internal system"},
  {GPS_ERR_INVALID_ITEM,   "Invalid Data Request"},
  {GPS_ERR_MORE_INFO,      "More information required"},
  {GPS_ERR_INVALID_TYPE,   "Invalid request type"},
  {GPS_ERR_NULL_RESULT,    "Invalid return pointer"},
  {GPS_ERR_NULL_CALLBACK,  "Invalid function pointer"},
  {GPS_ERR_NO_DATA,        "Data not available"},
  {GPS_ERR_NOT_AVAILABLE,  "GPS not available"},
  {GPS_ERR_ASLEEP,         "GPS is asleep"},
  {GPS_ERR_AWAKE,          "GPS is awake"},
  {GPS_ERR_RECEIVE,        "Message receive error"},
};
}  // namespace

bool gps_is_awake() { return awake.load() != 0; }

GpsStatus gps_open() {
  if (gps_is_awake()) return GPS_ERR_AWAKE;
  gps_receive_reset();
  gps_build_item_table();
  gps_slots_init();
  return GPS_OK;
}

GpsStatus gps_wake() {
  if (gps_comm_unavailable()) return GPS_ERR_NOT_AVAILABLE;
  awake = 1;
  gps_dtr_on();
  return GPS_OK;
}

void gps_sleep() {
  awake = 0;
  gps_dtr_off();
}

GpsStatus gps_get_data(DataRequest* r) {
  if (!in_range(r, GPS_LATEST_FIRST, GPS_LATEST_LAST)) return GPS_ERR_INVALID_TYPE;
  r->type = GPS_REQ_LATEST;
  return gps_dispatch(r->item, r);
}

GpsStatus gps_command(DataRequest* r, DataRequest** handle) {
  if (!gps_is_awake()) return GPS_ERR_ASLEEP;
  if (!in_range(r, GPS_COMMAND_FIRST, GPS_COMMAND_LAST)) return GPS_ERR_INVALID_TYPE;
  r->type = r->callback ? GPS_REQ_CALLBACK : r->result ? GPS_REQ_WAIT : GPS_REQ_SEND;
  const int16_t type = r->type;
  const GpsStatus status = gps_dispatch(r->item, r);
  if constexpr (!fd::kEdition106) {
    if (type == GPS_REQ_CALLBACK && handle) *handle = status == 0 ? r : nullptr;
  }
  return status;
}

GpsStatus gps_query(DataRequest* r) {
  if (!gps_is_awake()) return GPS_ERR_ASLEEP;
  r->callback = nullptr;
  if (!in_range(r, GPS_QUERY_FIRST, GPS_QUERY_LAST)) return GPS_ERR_INVALID_TYPE;
  r->type = GPS_REQ_WAIT;
  return gps_dispatch(r->item, r);
}

GpsStatus gps_query_async(DataRequest* r, DataRequest** handle) {
  if (handle) *handle = nullptr;
  if (!gps_is_awake()) return GPS_ERR_ASLEEP;
  if (!in_range(r, GPS_QUERY_FIRST, GPS_QUERY_LAST)) return GPS_ERR_INVALID_TYPE;
  r->type = GPS_REQ_CALLBACK;
  const GpsStatus status = gps_dispatch(r->item, r);
  if (status == 0 && handle) *handle = r;
  return status;
}

GpsStatus gps_hook(DataRequest* r, DataRequest** handle) {
  GpsStatus status = GPS_ERR_ASLEEP;
  if (gps_is_awake()) {
    status = GPS_ERR_INVALID_TYPE;
    if (in_range(r, GPS_HOOK_FIRST, GPS_HOOK_LAST)) {
      r->type = GPS_REQ_HOOK;
      status = gps_dispatch(r->item, r);
    }
  }
  if (handle) *handle = status == 0 ? r : nullptr;
  return status;
}

// No callback runs, and the record's status stays as it was.
DataRequest* gps_cancel(DataRequest* r) { return gps_pending_remove(r); }

const char* gps_error_text(int16_t code) {
  for (const ErrorText& e : kErrorTexts)
    if (e.code == code) return e.text;
  return "Internal system error";
}
