// Service routines: ready-made requests for the common tasks, with the
// results turned into the display records where that helps. They run in the
// foreground. The reads and blocking queries keep their DataRequest on their
// own stack; the asynchronous ones use the caller's, which must stay alive
// until the answer came (done flag 1 / counter nonzero) or gps_cancel took it.
//
// Edition 1.06 has the position, course and speed, selection and health
// reads, the almanac check, the almanac/UTC/ionosphere/health page requests,
// the blocking almanac page read, the signal level and tracking requests and
// the GPS time query. Its reads and its time query return the filled record
// (null on failure) instead of a status. The routines it lacks are still
// declared there and refuse: GPS_ERR_INVALID_TYPE, null, or nothing sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/edition.h"
#include "sensor/convert.h"
#include "sensor/library.h"
#include "sensor/records.h"

inline constexpr int16_t GPS_SERVICE_TIMEOUT = 36;  // ticks, blocking queries
inline constexpr int16_t GPS_PAGE_TIMEOUT = 90;     // ticks, blocking page read

// The receiver settings as one block (53 bytes).
#pragma pack(push, 1)
struct ReceiverConfig {
  OperatingParametersRecord operating;  // ITEM_OPERATING_PARAMS, answer 0x4C
  uint8_t solution_mode;                // ITEM_SOLUTION_MODE, answer 0x76
  // Fix mode and 2-D altitude are set only: no answer reports them.
  uint8_t fix_mode;                // ITEM_FIX_MODE
  float altitude_2d;               // ITEM_2D_ALTITUDE
  FilterParametersBlock filter;    // ITEM_FILTER_PARAMS, layout of request 0x71 (from answer 0x72)
  float altitude_filter;           // ITEM_ALTITUDE_FILTER, answer 0x74
};
#pragma pack(pop)
static_assert(sizeof(ReceiverConfig) == 53);
static_assert(offsetof(ReceiverConfig, solution_mode) == 17);
static_assert(offsetof(ReceiverConfig, fix_mode) == 18);
static_assert(offsetof(ReceiverConfig, altitude_2d) == 19);
static_assert(offsetof(ReceiverConfig, filter) == 23);
static_assert(offsetof(ReceiverConfig, altitude_filter) == 49);

extern const ReceiverConfig gps_receiver_config_defaults;

// What a read returns: the status (edition 1.08) or the record / null (1.06).
template <typename Record>
using GpsReadResult = std::conditional_t<fd::kEdition106, Record*, GpsStatus>;

// ---- latest-copy reads (type 0) -----------------------------------------------
// Errors: those of gps_get_data (GPS_ERR_NO_DATA before the first answer, ...);
// after an error the record is untouched. `offset` null: times stay UTC.

// Latest position with degrees/minutes and time of fix (local with an offset).
GpsReadResult<PositionDisplayRecord> gps_read_position(PositionDisplayRecord* record,
                                                       const TimeOffset* offset);
// Latest velocity with true course and speed; the magnetic course from the
// latest position, or GPS_MAG_NO_POSITION (-1) when there is none; time of
// fix local with an offset. `memory` (never null) is the caller's course
// memory (gps_course_speed); after an error it is untouched.
GpsReadResult<CourseSpeedRecord> gps_read_course_speed(CourseSpeedRecord* record,
                                                       const TimeOffset* offset, CourseMemory* memory);
GpsReadResult<SatelliteSelectionRecord> gps_read_selection(SatelliteSelectionRecord* record);
GpsReadResult<ReceiverHealthRecord> gps_read_health(ReceiverHealthRecord* record);
// Latest raw measurement of SV `sv`. Errors: those of gps_get_data
// (GPS_ERR_NO_DATA also for an SV outside 1..32); edition 1.06:
// GPS_ERR_INVALID_TYPE.
GpsStatus gps_read_raw_measurement(uint8_t sv, RawMeasurementRecord* record);

// The same reads returning the status in both editions (used by the
// reports); errors as above.
GpsStatus gps_read_position_status(PositionDisplayRecord* record, const TimeOffset* offset);
GpsStatus gps_read_course_speed_status(CourseSpeedRecord* record, const TimeOffset* offset,
                                       CourseMemory* memory);
GpsStatus gps_read_selection_status(SatelliteSelectionRecord* record);
GpsStatus gps_read_health_status(ReceiverHealthRecord* record);

// ---- blocking queries (type 2) -------------------------------------------------
// 1 when the machine status query (36 ticks) succeeded and reports the
// sensor's almanac complete; 0 otherwise (a failed query included).
uint8_t gps_sensor_almanac_ok();
// Almanac page of SV 1..32 into the 70-byte page slot `slot` (90 ticks).
// Errors: GPS_ERR_INVALID_ITEM for another SV (nothing sent, slot untouched),
// else those of gps_query.
GpsStatus gps_read_almanac_page(uint8_t sv, uint8_t* slot);
// GPS time from the sensor (36 ticks). Errors: those of gps_query; `time`
// holds the answer only on success.
GpsReadResult<GpsTimeRecord> gps_query_time(GpsTimeRecord* time);
GpsStatus gps_query_time_status(GpsTimeRecord* time);
// Sends the I/O options 2, 0, 3, 1 as a command with a result (36 ticks);
// the answer is decoded over them. Errors: those of a blocking gps_command;
// edition 1.06: GPS_ERR_INVALID_TYPE.
GpsStatus gps_set_io_options();

// ---- asynchronous queries (type 3) ---------------------------------------------
// Each returns `request` on success and null on any failure. The page slot
// (or record) is both the request's parameters and its result; the done flag
// (or counter) is its `user` pointer, cleared first.

// Callback: sets the 8-bit flag at request->user to 1 when status is 0.
void gps_set_done_flag(GpsStatus status, void* result, int16_t length, DataRequest* request);

DataRequest* gps_request_utc_page(uint8_t* slot, DataRequest* request, uint8_t* done);
DataRequest* gps_request_ionosphere_page(uint8_t* slot, DataRequest* request, uint8_t* done);
DataRequest* gps_request_health_page(uint8_t* slot, DataRequest* request, uint8_t* done);
// SV outside 1..32: null, nothing sent, nothing touched.
DataRequest* gps_request_almanac_page(uint8_t sv, uint8_t* slot, DataRequest* request, uint8_t* done);
// `page` holds at least 171 bytes. Edition 1.06: null.
DataRequest* gps_request_ephemeris_page(uint8_t sv, uint8_t* page, DataRequest* request, uint8_t* done);
DataRequest* gps_request_signal_levels(SignalLevelsRecord* record, DataRequest* request, uint16_t* counter);
// Byte 0 of `record` is set to the SV and sent; SV outside 1..32: null.
DataRequest* gps_request_tracking(uint8_t sv, TrackingStatusRecord* record, DataRequest* request,
                                  uint16_t* counter);

// ---- receiver configuration (edition 1.08) -----------------------------------
// Copies the default block.
void gps_default_config(ReceiverConfig* config);
// Sends the six settings without waiting; returns the status of the last
// one (errors: those of a sending gps_command). Edition 1.06:
// GPS_ERR_INVALID_TYPE, nothing sent.
GpsStatus gps_set_config(ReceiverConfig* config);
// Reads the settings with four blocking requests (36 ticks each) into
// `config`, so that gps_set_config sends back what the sensor reported; fix
// mode and 2-D altitude keep what the block held. Returns the status of the
// last request, or GPS_ERR_RECEIVE when that succeeded but the filter answer
// held a value the setting cannot carry (the filter part is then left as it
// was). A part whose request failed keeps what the block held (the operating
// parameters: the code 0 and four -1.0 values asked with). Edition 1.06:
// GPS_ERR_INVALID_TYPE, nothing sent or changed.
GpsStatus gps_get_config(ReceiverConfig* config);
// Sends the three super-packet set-up requests; no result. Edition 1.06:
// nothing.
void gps_enable_super_reports();
