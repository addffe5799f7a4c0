#include "sensor/init_sequence.h"

#include <cstring>

#include "platform/edition.h"
#include "sensor/init_data.h"
#include "sensor/library.h"
#include "sensor/records.h"
#include "sensor/wire.h"

namespace {

// Bare requests whose answers fill the latest-data slots: software version
// (twice), receiver health, satellite selection.
constexpr uint8_t kOpeningRequests[] = {0x1F, 0x1F, 0x26, 0x24};

// I/O options handed to the builder (it sets the edition's option bits, so
// both editions send 12 02 03 00).
constexpr IoOptionsRecord kIoOptions = {{fd::kEdition106 ? uint8_t{0x00} : uint8_t{0x02}, 0x00, 0x03, 0x00}};

constexpr uint8_t kStatusDoingFixes = 0;

// One library request of the sequence: a command or query on `item` with
// `params` and `result`; waiting (type 2) unless `result` is null (send only).
GpsStatus run_step(int16_t item, void* params, void* result, int16_t timeout, bool query) {
  DataRequest request{};
  request.item = item;
  request.params = params;
  request.result = result;
  request.timeout_ticks = timeout;
  return query ? gps_query(&request) : gps_command(&request);
}

// Asks for the receiver health. *doing_fixes tells whether the sensor
// already computes fixes (then it needs neither position nor time).
GpsStatus query_health(int16_t timeout, bool* doing_fixes) {
  ReceiverHealthRecord health{};
  const GpsStatus status = run_step(ITEM_QUERY_HEALTH, nullptr, &health, timeout, true);
  *doing_fixes = status == 0 && health.status == kStatusDoingFixes;
  return status;
}

// Loads one stored page. The stored page gets the load operation; the
// builder converts a copy, so the stored body stays in host order.
GpsStatus load_page(uint8_t* slot, int16_t timeout) {
  slot[0] = PAGE_OP_PAGE;
  SystemDataPage page{};  // a whole page: the builder never reads past it
  std::memcpy(&page, slot, kInitPageSlotSize);
  SystemDataPage reply{};  // the answer is a 3-byte acknowledgement
  return run_step(ITEM_SYSTEM_DATA, &page, &reply, timeout, false);
}

// The stored pages in load order: health, almanac by ascending SV,
// ionosphere, UTC; each only when flagged valid.
GpsStatus load_stored_pages(GpsInitData* init, int16_t timeout) {
  GpsStatus status = GPS_OK;
  if (init->health_valid) status = load_page(init->health_page, timeout);
  for (int k = 0; status == 0 && init->almanac_mask != 0 && k < kInitAlmanacSlots; ++k) {
    if (init->almanac_mask & (uint32_t{1} << k)) status = load_page(init->almanac_pages[k], timeout);
  }
  if (status == 0 && init->ionosphere_valid) status = load_page(init->ionosphere_page, timeout);
  if (status == 0 && init->utc_valid) status = load_page(init->utc_page, timeout);
  return status;
}

// Hands the stored data to the sensor. *done: the sensor already computes
// fixes, the sequence ends with 0.
GpsStatus hand_back_init(GpsInitData* init, int16_t timeout, bool* done) {
  MachineStatusRecord machine{};
  GpsStatus status = run_step(ITEM_QUERY_MACHINE_STATUS, nullptr, &machine, timeout, true);
  if (status != 0) return status;
  if (machine.status_flags & kMachineAlmanacIncomplete) {
    status = load_stored_pages(init, timeout);
    if (status != 0) return status;
  }
  if constexpr (!fd::kEdition106) {
    status = query_health(timeout, done);
    if (status != 0 || *done) return status;
  }
  if (init->position_valid) {
    // The builder converts its block in place: send a copy so the stored
    // position stays in host order.
    float position[3] = {init->last_latitude, init->last_longitude, init->last_altitude};
    status = run_step(ITEM_SET_POSITION, position, nullptr, timeout, false);
  }
  return status;
}

}  // namespace

GpsStatus gps_init_sequence(GpsInitData* init, const GpsTimeRecord* time, int16_t timeout_ticks) {
  for (uint8_t id : kOpeningRequests) gps_send_packet(id, nullptr, 0);

  IoOptionsRecord io = kIoOptions;  // parameter block and answer
  GpsStatus status = run_step(ITEM_IO_OPTIONS, &io, &io, timeout_ticks, false);
  if (status != 0) return status;

  bool done = false;
  if constexpr (fd::kEdition106) {
    status = query_health(timeout_ticks, &done);
    if (status != 0 || done) return status;
  }
  if (init != nullptr) {
    status = hand_back_init(init, timeout_ticks, &done);
    if (status != 0 || done) return status;
  }
  if (time != nullptr) {
    GpsTimeRecord block = *time;  // the builder converts its block in place
    SetTimeReplyRecord reply{};
    return run_step(ITEM_SET_GPS_TIME, &block, &reply, timeout_ticks, false);
  }
  return GPS_OK;
}
