// The sensor library's public face: the calls, the request record every
// exchange with the sensor runs through, the request types and the data
// item ids of this edition.
//
// The calls return a GpsStatus (drivers/comm.h, shared with the comm link):
// GPS_OK, else the negative GPS_ERR_ code each call's comment lists. The
// library allocates nothing; requests,
// parameter blocks and result buffers belong to the caller (while a request
// of type 2, 3 or 4 is queued it belongs to the library).
#pragma once

#include <cstdint>

#include "drivers/comm.h"
#include "platform/edition.h"

struct DataRequest;
struct GpsInitData;    // sensor/init_data.h
struct GpsTimeRecord;  // sensor/records.h

// callback(status, result, length, request): status is the decoder's result,
// result the request's `result`, length the bytes the decoder produced (0 when
// nothing was decoded). Its context is the request's `user`. Runs in the tick
// work: it must return quickly and must not make blocking requests.
using GpsCallback = void (*)(GpsStatus status, void* result, int16_t length, DataRequest* request);

// The caller-owned request record; field order is fixed.
struct DataRequest {
  DataRequest* next;      // library: link in the item's pending list
  int16_t length;         // library: expected answer data length, -1 any
  int16_t type;           // library: request type (set by the call used)
  GpsStatus status;       // library: decoder result of the delivered answer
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
// Asleep only. Errors: GPS_ERR_AWAKE while awake (nothing changed).
GpsStatus gps_open();

// Raises the sensor's wake line. Waking twice is harmless.
// Errors: GPS_ERR_NOT_AVAILABLE (the link unavailable; still asleep).
GpsStatus gps_wake();

// Lowers the wake line; received bytes are dropped until the next wake.
// Queued requests stay queued. Any state; no errors.
void gps_sleep();

// Runs the sensor initialization sequence with the stored data `init` and the
// current GPS time `time` (either may be null); `timeout_ticks` for each
// blocking step. Errors: GPS_ERR_NOT_AVAILABLE, GPS_ERR_ASLEEP (nothing sent),
// else the first failing step's: GPS_ERR_BUFFER_FULL, GPS_ERR_TIMEOUT, or an
// answer's decoder status (sensor/init_sequence.h).
GpsStatus gps_init_sensor(GpsInitData* init, const GpsTimeRecord* time, int16_t timeout_ticks);

// Feeds one received byte to the frame state machine (tick work only).
// GPS_OK when the byte was taken, or dropped (asleep).
// Errors: GPS_ERR_BUSY when entered while running: nothing changed, offer
// the same byte again later.
GpsStatus gps_receive_byte(uint8_t byte);

// Opens the sensor's port through the comm link (drivers/comm.h) with
// gps_receive_byte as the receiver the tick work feeds. Returns the port
// number opened. Errors: the link's, GPS_ERR_PORT_OPEN.
int16_t gps_comm_open(int16_t port);

// The dispatcher's errors (nothing sent, nothing queued after any of them):
// GPS_ERR_INVALID_ITEM (no row with a builder for the id),
// GPS_ERR_INVALID_TYPE (type outside 0..4, or an answer awaited from an item
// without a decoder), GPS_ERR_NULL_CALLBACK (types 3 and 4),
// GPS_ERR_NOT_AVAILABLE, GPS_ERR_NULL_RESULT (types 0, 2, 3); then the
// builder's:
// GPS_ERR_MORE_INFO (no parameter block), GPS_ERR_INVALID_ITEM (a value in
// it out of range), GPS_ERR_BUFFER_FULL (the frame did not fit the
// transmit ring).

// Copies the latest stored answer of item 1..GPS_LATEST_LAST into `result`.
// Any state. `result` is untouched after an error.
// Errors: GPS_ERR_INVALID_TYPE (item outside the range), the dispatcher's,
// GPS_ERR_NO_DATA (nothing stored yet; some items then ask the sensor),
// GPS_ERR_MORE_INFO (raw measurement without SV number).
GpsStatus gps_get_data(DataRequest* request);

// Sends a command (items GPS_COMMAND_FIRST..LAST). Type 3 with a callback,
// type 2 (blocks) with a result, else type 1 (send only). For type 3 `*handle`
// (when handle is not null) gets the record on success, null on failure; not
// touched for types 1 and 2; edition 1.06 never touches it. A type 2 returns
// the decoder's status of its answer (GPS_OK: `result` holds it).
// Errors: GPS_ERR_ASLEEP, GPS_ERR_INVALID_TYPE (item outside the range), the
// dispatcher's and the builder's, GPS_ERR_TIMEOUT (type 2; the record is
// taken out of the queue), and a type 2 answer's decoder errors
// (GPS_ERR_RECEIVE, GPS_ERR_MORE_INFO, GPS_ERR_BAD_LENGTH).
GpsStatus gps_command(DataRequest* request, DataRequest** handle = nullptr);

// Blocking query (items GPS_QUERY_FIRST..LAST); clears `callback`.
// Returns the answer's decoder status; `result` holds the answer only when
// that is GPS_OK. Errors: those of a type 2 gps_command.
GpsStatus gps_query(DataRequest* request);

// Asynchronous query: `*handle` (when not null) is set to null first, and to
// the record on success; the answer goes to `callback`.
// Errors: GPS_ERR_ASLEEP, GPS_ERR_INVALID_TYPE (item outside the range), the
// dispatcher's and the builder's.
GpsStatus gps_query_async(DataRequest* request, DataRequest** handle);

// Standing hook (items GPS_HOOK_FIRST..LAST): every matching packet goes to
// `callback` until cancelled; nothing is sent. `*handle` (when not null)
// gets the record or null.
// Errors: GPS_ERR_ASLEEP, GPS_ERR_INVALID_TYPE (item outside the range), the
// dispatcher's (GPS_ERR_NULL_RESULT in edition 1.06 only: a hook needs a
// result buffer), GPS_ERR_MORE_INFO (any-packet hook without block).
GpsStatus gps_hook(DataRequest* request, DataRequest** handle);

// Takes the record out of its item's pending list; returns it, or null when
// it was not queued. Any state; no errors.
DataRequest* gps_cancel(DataRequest* request);

// Packet counters of complete frames since gps_open (unwanted frames too).
uint8_t gps_last_packet_id();
int16_t gps_last_packet_length();
uint32_t gps_packet_count();

// The message text of a status code; "Internal system error" for codes
// without one of their own (GPS_OK, GPS_ERR_PORT_OPEN, GPS_ERR_PORT_CLOSE,
// GPS_ERR_BAD_LENGTH and values without a name). Takes any 16-bit value.
const char* gps_error_text(int16_t code);
