// Service routines over the public calls.
#include "sensor/services.h"

#include <atomic>
#include <cstring>

#include "sensor/convert.h"
#include "sensor/hooks.h"

const ReceiverConfig gps_receiver_config_defaults = {
    /* operating       */ {3, 0.1745f, 3.0f, 12.0f, 8.0f},
    /* solution_mode   */ 0,
    /* fix_mode        */ 0,
    /* altitude_2d     */ 0.0f,
    /* filter          */ {0, 0.0625f, {1, 1, 0, 6}, 0.1f, 100.0f, 1.21f, 10000000.0f, 2},
    /* altitude_filter */ 0.5f,
};

namespace {

constexpr bool kFull = !fd::kEdition106;  // edition 1.08: the whole layer

DataRequest make_request(int16_t item, void* params, void* result, int16_t ticks = 0) {
  DataRequest r{};
  r.item = item;
  r.params = params;
  r.result = result;
  r.timeout_ticks = ticks;
  return r;
}

GpsStatus latest(int16_t item, void* params, void* result) {
  DataRequest r = make_request(item, params, result);
  return gps_get_data(&r);
}

GpsStatus blocking_query(int16_t item, void* params, void* result, int16_t ticks) {
  DataRequest r = make_request(item, params, result, ticks);
  return gps_query(&r);
}

// A command sent with a result waits for its answer (type 2), without one
// it is only sent (type 1).
GpsStatus command(int16_t item, void* params, void* result, int16_t ticks = 0) {
  DataRequest r = make_request(item, params, result, ticks);
  return gps_command(&r);
}

template <typename Record>
GpsReadResult<Record> read_result(GpsStatus status, Record* record) {
  if constexpr (fd::kEdition106) {
    return status == 0 ? record : nullptr;
  } else {
    (void)record;
    return status;
  }
}

// Fills the caller's request for a type 3 query. The callers first take it
// back out of the library if it is still queued, so a reused record is never
// refilled while the tick work may deliver to it.
DataRequest* async_query(int16_t item, void* buffer, DataRequest* request, void* user,
                         GpsCallback callback) {
  request->item = item;
  request->params = buffer;
  request->result = buffer;
  request->callback = callback;
  request->user = user;
  request->timeout_ticks = 0;
  DataRequest* handle = nullptr;
  return gps_query_async(request, &handle) == 0 ? handle : nullptr;
}

bool sv_ok(uint8_t sv) { return sv >= 1 && sv <= 32; }

DataRequest* page_request(uint8_t type, uint8_t sv, uint8_t* slot, DataRequest* request, uint8_t* done) {
  gps_cancel(request);
  std::atomic_ref<uint8_t>(*done).store(0, std::memory_order_relaxed);
  slot[0] = PAGE_OP_REQUEST;
  slot[1] = type;
  slot[2] = sv;
  return async_query(ITEM_QUERY_SYSTEM_DATA, slot, request, done, gps_set_done_flag);
}

DataRequest* counted_request(int16_t item, void* record, DataRequest* request, uint16_t* counter) {
  gps_cancel(request);
  std::atomic_ref<uint16_t>(*counter).store(0, std::memory_order_relaxed);
  return async_query(item, record, request, counter, gps_count_event);
}

// The answer 0x72 carries the filter setting field for field, its single
// bytes widened to shorts. Narrowed back into the layout of the setting
// 0x71 it goes out again as it came; false (block untouched) when a short
// does not fit the byte it stands for.
bool filter_setting_of(const FilterParametersRecord& answer, FilterParametersBlock* setting) {
  const int16_t wide[] = {answer.s5, answer.s7, answer.s9, answer.s11, answer.s29};
  for (int16_t v : wide)
    if (v < 0 || v > 0xFF) return false;
  setting->b0 = answer.b0;
  setting->f1 = answer.f1;
  for (int i = 0; i < 4; ++i) setting->b5[i] = static_cast<uint8_t>(wide[i]);
  setting->f9 = answer.f13;
  setting->f13 = answer.f17;
  setting->f17 = answer.f21;
  setting->f21 = answer.f25;
  setting->b25 = static_cast<uint8_t>(answer.s29);
  return true;
}

}  // namespace

// ---- latest-copy reads ------------------------------------------------------------

// Times of fix are taken as the sensor stamped them: the I/O options set at
// every start make it stamp UTC, so taking the GPS-UTC offset off again
// would put them that offset behind the clock.
GpsStatus gps_read_position_status(PositionDisplayRecord* record, const TimeOffset* offset) {
  const GpsStatus status = latest(ITEM_POSITION_LLA, nullptr, &record->position);
  if (status != 0) return status;
  gps_position_display(record, &record->position);
  if (offset) gps_offset_time_of_day(&record->time_of_fix, &record->time_of_fix, offset);
  return GPS_OK;
}

GpsStatus gps_read_course_speed_status(CourseSpeedRecord* record, const TimeOffset* offset,
                                       CourseMemory* memory) {
  VelocityRecord velocity;
  const GpsStatus status = latest(ITEM_VELOCITY, nullptr, &velocity);
  if (status != 0) return status;
  CourseSpeedRecord r{};
  gps_course_speed(&r, &velocity, memory);
  r.magnetic_course = GPS_MAG_NO_POSITION;
  PositionDisplayRecord position;
  if (gps_read_position_status(&position, nullptr) == 0) {
    const double lat_lon[2] = {position.position.latitude, position.position.longitude};
    gps_magnetic_course(&r, lat_lon);
  }
  if (offset) gps_offset_time_of_day(&r.time_of_fix, &r.time_of_fix, offset);
  *record = r;
  return GPS_OK;
}

GpsStatus gps_read_selection_status(SatelliteSelectionRecord* record) {
  return latest(ITEM_SAT_SELECTION, nullptr, record);
}

GpsStatus gps_read_health_status(ReceiverHealthRecord* record) { return latest(ITEM_HEALTH, nullptr, record); }

GpsReadResult<PositionDisplayRecord> gps_read_position(PositionDisplayRecord* record, const TimeOffset* offset) {
  return read_result(gps_read_position_status(record, offset), record);
}

GpsReadResult<CourseSpeedRecord> gps_read_course_speed(CourseSpeedRecord* record, const TimeOffset* offset,
                                                       CourseMemory* memory) {
  return read_result(gps_read_course_speed_status(record, offset, memory), record);
}

GpsReadResult<SatelliteSelectionRecord> gps_read_selection(SatelliteSelectionRecord* record) {
  return read_result(gps_read_selection_status(record), record);
}

GpsReadResult<ReceiverHealthRecord> gps_read_health(ReceiverHealthRecord* record) {
  return read_result(gps_read_health_status(record), record);
}

GpsStatus gps_read_raw_measurement(uint8_t sv, RawMeasurementRecord* record) {
  if constexpr (!kFull) return GPS_ERR_INVALID_TYPE;
  return latest(ITEM_RAW_MEASUREMENT, &sv, record);
}

// ---- blocking queries --------------------------------------------------------------

uint8_t gps_sensor_almanac_ok() {
  MachineStatusRecord status{};
  if (blocking_query(ITEM_QUERY_MACHINE_STATUS, nullptr, &status, GPS_SERVICE_TIMEOUT) != 0) return 0;
  return (status.status_flags & kMachineAlmanacIncomplete) ? 0 : 1;
}

GpsStatus gps_read_almanac_page(uint8_t sv, uint8_t* slot) {
  if (!sv_ok(sv)) return GPS_ERR_INVALID_ITEM;
  slot[0] = PAGE_OP_REQUEST;
  slot[1] = PAGE_ALMANAC;
  slot[2] = sv;
  return blocking_query(ITEM_QUERY_SYSTEM_DATA, slot, slot, GPS_PAGE_TIMEOUT);
}

GpsStatus gps_query_time_status(GpsTimeRecord* time) {
  return blocking_query(ITEM_QUERY_GPS_TIME, nullptr, time, GPS_SERVICE_TIMEOUT);
}

GpsReadResult<GpsTimeRecord> gps_query_time(GpsTimeRecord* time) {
  return read_result(gps_query_time_status(time), time);
}

GpsStatus gps_set_io_options() {
  if constexpr (!kFull) return GPS_ERR_INVALID_TYPE;
  IoOptionsRecord options{{2, 0, 3, 1}};
  return command(ITEM_IO_OPTIONS, &options, &options, GPS_SERVICE_TIMEOUT);
}

// ---- asynchronous queries ------------------------------------------------------------

void gps_set_done_flag(GpsStatus status, void*, int16_t, DataRequest* request) {
  if (status == 0 && request->user)
    std::atomic_ref<uint8_t>(*static_cast<uint8_t*>(request->user)).store(1, std::memory_order_release);
}

DataRequest* gps_request_utc_page(uint8_t* slot, DataRequest* request, uint8_t* done) {
  return page_request(PAGE_UTC, 0, slot, request, done);
}

DataRequest* gps_request_ionosphere_page(uint8_t* slot, DataRequest* request, uint8_t* done) {
  return page_request(PAGE_IONOSPHERE, 0, slot, request, done);
}

DataRequest* gps_request_health_page(uint8_t* slot, DataRequest* request, uint8_t* done) {
  return page_request(PAGE_HEALTH, 0, slot, request, done);
}

DataRequest* gps_request_almanac_page(uint8_t sv, uint8_t* slot, DataRequest* request, uint8_t* done) {
  if (!sv_ok(sv)) return nullptr;
  return page_request(PAGE_ALMANAC, sv, slot, request, done);
}

DataRequest* gps_request_ephemeris_page(uint8_t sv, uint8_t* page, DataRequest* request, uint8_t* done) {
  if (!kFull || !sv_ok(sv)) return nullptr;
  return page_request(PAGE_EPHEMERIS, sv, page, request, done);
}

DataRequest* gps_request_signal_levels(SignalLevelsRecord* record, DataRequest* request, uint16_t* counter) {
  return counted_request(ITEM_QUERY_SIGNAL_LEVELS, record, request, counter);
}

DataRequest* gps_request_tracking(uint8_t sv, TrackingStatusRecord* record, DataRequest* request,
                                  uint16_t* counter) {
  if (!sv_ok(sv)) return nullptr;
  gps_cancel(request);  // the record may be the result of that request
  record->sv = sv;
  return counted_request(ITEM_QUERY_TRACKING, record, request, counter);
}

// ---- receiver configuration ----------------------------------------------------------

void gps_default_config(ReceiverConfig* config) { *config = gps_receiver_config_defaults; }

GpsStatus gps_set_config(ReceiverConfig* config) {
  if constexpr (!kFull) return GPS_ERR_INVALID_TYPE;
  // The builders turn their block into wire order in place: they get a copy,
  // so the caller's block stays in host order and can be sent again.
  ReceiverConfig wire = *config;
  struct Part {
    int16_t item;
    void* block;
  } const parts[] = {
      {ITEM_OPERATING_PARAMS, &wire.operating}, {ITEM_SOLUTION_MODE, &wire.solution_mode},
      {ITEM_FIX_MODE, &wire.fix_mode},          {ITEM_2D_ALTITUDE, &wire.altitude_2d},
      {ITEM_FILTER_PARAMS, &wire.filter},       {ITEM_ALTITUDE_FILTER, &wire.altitude_filter},
  };
  GpsStatus status = GPS_OK;
  for (const Part& part : parts) status = command(part.item, part.block, nullptr);
  return status;
}

GpsStatus gps_get_config(ReceiverConfig* config) {
  if constexpr (!kFull) return GPS_ERR_INVALID_TYPE;
  config->operating = OperatingParametersRecord{0, -1.0f, -1.0f, -1.0f, -1.0f};
  // The request carries the code 0 and four -1.0 values; it is sent from a
  // copy so that a query without answer leaves them readable in the block.
  OperatingParametersRecord ask = config->operating;
  command(ITEM_OPERATING_PARAMS, &ask, &config->operating, GPS_SERVICE_TIMEOUT);
  command(ITEM_SOLUTION_MODE, nullptr, &config->solution_mode, GPS_SERVICE_TIMEOUT);
  FilterParametersRecord filter;
  const bool unfit = command(ITEM_FILTER_PARAMS, nullptr, &filter, GPS_SERVICE_TIMEOUT) == 0 &&
                     !filter_setting_of(filter, &config->filter);
  const GpsStatus status = command(ITEM_ALTITUDE_FILTER, nullptr, &config->altitude_filter, GPS_SERVICE_TIMEOUT);
  return status == 0 && unfit ? GPS_ERR_RECEIVE : status;
}

void gps_enable_super_reports() {
  if constexpr (!kFull) return;
  static constexpr uint8_t kSetUp[3][2] = {{0x01, 0x00}, {0x02, 0x00}, {0x20, 0x01}};
  for (const auto& bytes : kSetUp) {
    SuperPacketRequest block{};
    block.send_length = 2;
    block.data[0] = bytes[0];
    block.data[1] = bytes[1];
    command(ITEM_SUPER_REQUEST, &block, nullptr);
  }
}
