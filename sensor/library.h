// The sensor library's public face: the calls, the request record every
// exchange with the sensor runs through, the request types, the status codes
// and the data item ids of this edition.
//
// All calls return a 16-bit signed status: 0 on success, else one of the
// negative GPS_ERR_ codes below. The library allocates nothing; requests,
// parameter blocks and result buffers belong to the caller (while a request
// of type 2, 3 or 4 is queued it belongs to the library).
#pragma once

#include <cstdint>

#include "platform/edition.h"

struct DataRequest;
struct GpsInitData;    // sensor/init_data.h
struct GpsTimeRecord;  // sensor/records.h

// callback(status, result, length, request): status is the decoder's result,
// result the request's `result`, length the bytes the decoder produced (0 when
// nothing was decoded). Runs in the tick work: it must return quickly and must
// not make blocking requests.
using GpsCallback = void (*)(int16_t status, void* result, int16_t length, DataRequest* request);

// The caller-owned request record; field order is fixed.
struct DataRequest {
  DataRequest* next;      // library: link in the item's pending list
  int16_t length;         // library: expected answer data length, -1 any
  int16_t type;           // library: request type (set by the call used)
  int16_t status;         // library: decoder result of the delivered answer
  uint8_t request_id;     // library: packet id sent
  uint8_t response_id;    // library: packet id of the expected answer
  uint32_t waiting;       // library: nonzero while a blocking request waits
  int16_t timeout_ticks;  // caller: time-out of a blocking request in ticks
  int16_t item;           // caller: data item id
  void* params;           // caller: input of the request, or null
  void* result;           // caller: buffer for the decoded answer / latest copy
  GpsCallback callback;   // caller: called at delivery for types 3 and 4
  void* user;             // caller: never touched by the library
};

// Request types (`DataRequest::type`).
inline constexpr int16_t GPS_REQ_LATEST = 0;    // copy the latest stored answer
inline constexpr int16_t GPS_REQ_SEND = 1;      // send, await nothing
inline constexpr int16_t GPS_REQ_WAIT = 2;      // queue, send, wait for the answer
inline constexpr int16_t GPS_REQ_CALLBACK = 3;  // queue, send, answer goes to the callback
inline constexpr int16_t GPS_REQ_HOOK = 4;      // queue, send nothing, every match to the callback

// Status codes.
inline constexpr int16_t GPS_ERR_BUSY = -1;
inline constexpr int16_t GPS_ERR_BUFFER_FULL = -2;
inline constexpr int16_t GPS_ERR_TIMEOUT = -3;
inline constexpr int16_t GPS_ERR_INTERNAL = -4;
inline constexpr int16_t GPS_ERR_PORT_OPEN = -5;
inline constexpr int16_t GPS_ERR_PORT_CLOSE = -6;
inline constexpr int16_t GPS_NOT_MINE = -7;  // decoder result inside delivery only
inline constexpr int16_t GPS_ERR_INVALID_ITEM = -101;
inline constexpr int16_t GPS_ERR_MORE_INFO = -102;
inline constexpr int16_t GPS_ERR_INVALID_TYPE = -103;
inline constexpr int16_t GPS_ERR_NULL_RESULT = -104;
inline constexpr int16_t GPS_ERR_NULL_CALLBACK = -105;
inline constexpr int16_t GPS_ERR_NO_DATA = -106;
inline constexpr int16_t GPS_ERR_NOT_AVAILABLE = -107;
inline constexpr int16_t GPS_ERR_ASLEEP = -108;
inline constexpr int16_t GPS_ERR_AWAKE = -109;
inline constexpr int16_t GPS_ERR_RECEIVE = -110;
inline constexpr int16_t GPS_ERR_BAD_LENGTH = -111;

// Data item ids. Edition 1.06 numbers its smaller table 1..28; an item that
// edition does not have is ITEM_NONE there (every call refuses it).
inline constexpr int16_t ITEM_NONE = 0;
namespace gps_item_detail {
constexpr int16_t pick(int16_t id108, int16_t id106) { return fd::kEdition106 ? id106 : id108; }
}  // namespace gps_item_detail
//                                   id in edition:          1.08 1.06
inline constexpr int16_t ITEM_SAT_SELECTION          = gps_item_detail::pick( 1,  1);
inline constexpr int16_t ITEM_HEALTH                 = gps_item_detail::pick( 2,  2);
inline constexpr int16_t ITEM_SOFTWARE_VERSION       = gps_item_detail::pick( 3,  3);
inline constexpr int16_t ITEM_POSITION_LLA           = gps_item_detail::pick( 4,  4);
inline constexpr int16_t ITEM_POSITION_XYZ           = gps_item_detail::pick( 5,  0);
inline constexpr int16_t ITEM_VELOCITY               = gps_item_detail::pick( 6,  5);
inline constexpr int16_t ITEM_RAW_MEASUREMENT        = gps_item_detail::pick( 7,  0);
inline constexpr int16_t ITEM_GPS_TIME               = gps_item_detail::pick(40,  6);
inline constexpr int16_t ITEM_FIX_EXTENDED           = gps_item_detail::pick(41,  0);
inline constexpr int16_t ITEM_SET_GPS_TIME           = gps_item_detail::pick(44,  9);
inline constexpr int16_t ITEM_SET_POSITION           = gps_item_detail::pick(45, 10);
inline constexpr int16_t ITEM_SYSTEM_DATA            = gps_item_detail::pick(46, 11);
inline constexpr int16_t ITEM_OPERATING_PARAMS       = gps_item_detail::pick(47,  0);
inline constexpr int16_t ITEM_SAT_ENABLE             = gps_item_detail::pick(48,  0);
inline constexpr int16_t ITEM_FILTER_PARAMS          = gps_item_detail::pick(49,  0);
inline constexpr int16_t ITEM_ALTITUDE_FILTER        = gps_item_detail::pick(50,  0);
inline constexpr int16_t ITEM_SOLUTION_MODE          = gps_item_detail::pick(51,  0);
inline constexpr int16_t ITEM_IO_OPTIONS             = gps_item_detail::pick(52, 12);
inline constexpr int16_t ITEM_CLEAR_MEMORY           = gps_item_detail::pick(53,  0);
inline constexpr int16_t ITEM_FIX_MODE               = gps_item_detail::pick(54,  0);
inline constexpr int16_t ITEM_RESET                  = gps_item_detail::pick(55,  0);
inline constexpr int16_t ITEM_2D_ALTITUDE            = gps_item_detail::pick(56,  0);
inline constexpr int16_t ITEM_SUPER_REQUEST          = gps_item_detail::pick(57,  0);
inline constexpr int16_t ITEM_RAW_PACKET             = gps_item_detail::pick(58, 13);
inline constexpr int16_t ITEM_QUERY_SYSTEM_DATA      = gps_item_detail::pick(61, 16);
inline constexpr int16_t ITEM_QUERY_GPS_TIME         = gps_item_detail::pick(62, 17);
inline constexpr int16_t ITEM_QUERY_SIGNAL_LEVELS    = gps_item_detail::pick(63, 18);
inline constexpr int16_t ITEM_QUERY_TRACKING         = gps_item_detail::pick(64, 19);
inline constexpr int16_t ITEM_QUERY_HEALTH           = gps_item_detail::pick(65, 20);
inline constexpr int16_t ITEM_QUERY_MACHINE_STATUS   = gps_item_detail::pick(66, 21);
inline constexpr int16_t ITEM_QUERY_RAW_MEASUREMENT  = gps_item_detail::pick(67, 22);
inline constexpr int16_t ITEM_QUERY_EPHEMERIS_STATUS = gps_item_detail::pick(68,  0);
inline constexpr int16_t ITEM_QUERY_SAT_SELECTION    = gps_item_detail::pick(69,  0);
inline constexpr int16_t ITEM_HOOK_POSITION_LLA      = gps_item_detail::pick(72, 25);
inline constexpr int16_t ITEM_HOOK_POSITION_XYZ      = gps_item_detail::pick(73,  0);
inline constexpr int16_t ITEM_HOOK_VELOCITY          = gps_item_detail::pick(74, 26);
inline constexpr int16_t ITEM_HOOK_RAW_MEASUREMENT   = gps_item_detail::pick(75,  0);
inline constexpr int16_t ITEM_HOOK_EPHEMERIS_STATUS  = gps_item_detail::pick(76,  0);
inline constexpr int16_t ITEM_HOOK_SAT_SELECTION     = gps_item_detail::pick(77,  0);
inline constexpr int16_t ITEM_HOOK_GPS_TIME          = gps_item_detail::pick(78,  0);
inline constexpr int16_t ITEM_HOOK_ALMANAC_PAGE      = gps_item_detail::pick(79,  0);
inline constexpr int16_t ITEM_HOOK_FIX_EXTENDED      = gps_item_detail::pick(80,  0);
inline constexpr int16_t ITEM_HOOK_ANY_PACKET        = gps_item_detail::pick(81, 27);

// The id ranges of the calls and of the table.
inline constexpr int16_t GPS_ITEM_LAST     = gps_item_detail::pick(82, 28);  // dispatcher: 1..this
inline constexpr int16_t GPS_ITEM_ROWS     = GPS_ITEM_LAST + 1;
inline constexpr int16_t GPS_LATEST_FIRST  = 1;
inline constexpr int16_t GPS_LATEST_LAST   = gps_item_detail::pick(41, 6);
inline constexpr int16_t GPS_COMMAND_FIRST = gps_item_detail::pick(44, 9);
inline constexpr int16_t GPS_COMMAND_LAST  = gps_item_detail::pick(58, 13);
inline constexpr int16_t GPS_QUERY_FIRST   = gps_item_detail::pick(61, 16);
inline constexpr int16_t GPS_QUERY_LAST    = gps_item_detail::pick(69, 22);
inline constexpr int16_t GPS_HOOK_FIRST    = gps_item_detail::pick(72, 25);
inline constexpr int16_t GPS_HOOK_LAST     = gps_item_detail::pick(81, 27);

// Resets the library: receive state, packet counters, item table (every
// queued request is forgotten), latest-data slots (every copy is forgotten).
// Errors: GPS_ERR_AWAKE while awake (nothing changed).
int16_t gps_open();

// Raises the sensor's wake line. Errors: GPS_ERR_NOT_AVAILABLE (still asleep).
int16_t gps_wake();

// Lowers the wake line; received bytes are dropped until the next wake.
// Queued requests stay queued. Any state.
void gps_sleep();

// Runs the sensor initialization sequence with the stored data `init` and the
// current GPS time `time` (either may be null); `timeout_ticks` for each
// blocking step. Errors: GPS_ERR_NOT_AVAILABLE, GPS_ERR_ASLEEP (nothing sent),
// else the sequence's result.
int16_t gps_init_sensor(GpsInitData* init, const GpsTimeRecord* time, int16_t timeout_ticks);

// Feeds one received byte to the frame state machine (tick work only).
// Returns 0 when the byte was taken or dropped (asleep); GPS_ERR_BUSY when
// entered while running: nothing changed, offer the same byte again later.
int16_t gps_receive_byte(uint8_t byte);

// Opens the sensor's port through the comm link (drivers/comm.h) with
// gps_receive_byte as the receiver the tick work feeds. Result and errors
// are the link's: the port number opened, or GPS_ERR_PORT_OPEN.
int16_t gps_comm_open(int16_t port);

// Copies the latest stored answer of item 1..GPS_LATEST_LAST into `result`.
// Errors: GPS_ERR_INVALID_TYPE (item outside the range), GPS_ERR_INVALID_ITEM,
// GPS_ERR_NULL_RESULT, GPS_ERR_NO_DATA (nothing stored yet; some items then
// ask the sensor), GPS_ERR_MORE_INFO (raw measurement without SV number).
// `result` is untouched after an error. Any state.
int16_t gps_get_data(DataRequest* request);

// Sends a command (items GPS_COMMAND_FIRST..LAST). Type 3 with a callback,
// type 2 (blocks) with a result, else type 1 (send only). For type 3 `*handle`
// (when handle is not null) gets the record on success, null on failure; not
// touched for types 1 and 2; edition 1.06 never touches it.
// Errors: GPS_ERR_ASLEEP, GPS_ERR_INVALID_TYPE, the dispatcher's errors,
// the builder's errors, GPS_ERR_TIMEOUT (type 2); a type 2 returns the
// decoder's status of the answer.
int16_t gps_command(DataRequest* request, DataRequest** handle = nullptr);

// Blocking query (items GPS_QUERY_FIRST..LAST); clears `callback`.
// Returns the answer's decoder status, GPS_ERR_TIMEOUT, or the errors of
// gps_command. `result` holds the answer only when the result is 0.
int16_t gps_query(DataRequest* request);

// Asynchronous query: `*handle` (when not null) is set to null first, and to
// the record on success. Errors as gps_query; the answer goes to `callback`.
int16_t gps_query_async(DataRequest* request, DataRequest** handle);

// Standing hook (items GPS_HOOK_FIRST..LAST): every matching packet goes to
// `callback` until cancelled. `*handle` (when not null) gets the record or
// null. Errors: GPS_ERR_ASLEEP, GPS_ERR_INVALID_TYPE, GPS_ERR_NULL_CALLBACK,
// GPS_ERR_NOT_AVAILABLE, GPS_ERR_MORE_INFO (any-packet hook without block),
// GPS_ERR_NULL_RESULT (edition 1.06 only: a hook needs a result buffer).
int16_t gps_hook(DataRequest* request, DataRequest** handle);

// Takes the record out of its item's pending list; returns it, or null when
// it was not queued. Any state.
DataRequest* gps_cancel(DataRequest* request);

// Packet counters of complete frames since gps_open (unwanted frames too).
uint8_t gps_last_packet_id();
int16_t gps_last_packet_length();
uint32_t gps_packet_count();

// The message text of a status code; "Internal system error" for codes
// without one of their own (0 included).
const char* gps_error_text(int16_t code);
