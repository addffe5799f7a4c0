// The comm link of the sensor library: owns the sensor's serial port and its
// two 512-byte rings, the timer tick work that feeds received bytes to the
// receive state machine, the tick-counted waits and the critical sections.
//
// Contexts: the tick work (gps_timer_tick) runs in timer interrupt 8 with
// interrupts enabled; on this platform that is the timer thread (or the
// caller of pc_timer_fire) holding the foreground lock, and its stack is
// that thread's own (at least 4096 bytes), so no stack switch is needed.
#pragma once

#include <cstdint>

// The status every call of the sensor library and of this link returns:
// GPS_OK, or a negative code saying why the call failed. Defined here, the
// lowest layer that reports one; the library core above returns the same.
// 16 bits wide like the library's other results, and unscoped, so a status
// still compares with and converts to a plain int16_t. Each call's comment
// lists the codes it returns.
enum GpsStatus : int16_t {
  // The call succeeded.
  GPS_OK = 0,
  // gps_receive_byte was entered while an earlier call of it was still
  // running (a tick's receive work interrupted): the byte was not taken and
  // is offered again later. Also the library's once-a-run standing hooks
  // registered a second time.
  GPS_ERR_BUSY = -1,
  // The transmit ring had no room for a byte (or the port is not open, or
  // transmit is off): gps_send_byte and every call that sends a packet.
  // What was queued before the refusal may already be on its way.
  GPS_ERR_BUFFER_FULL = -2,
  // A blocking request's answer did not come within its ticks
  // (gps_wait_for, gps_query, a blocking gps_command).
  GPS_ERR_TIMEOUT = -3,
  // gps_wait_release found the waiting flag already released (an answer for
  // a request that no longer waits), or a wait was given no flag. Seen
  // inside delivery only: no call of the library passes it on.
  GPS_ERR_INTERNAL = -4,
  // gps_comm_open: the port is already open (the link keeps it).
  GPS_ERR_PORT_OPEN = -5,
  // gps_comm_close: the port is not open, or its interrupt vector was taken
  // over.
  GPS_ERR_PORT_CLOSE = -6,
  // The item id is outside the dispatcher's range or its row has no
  // builder, or a value in the parameter block is out of range (nothing
  // sent).
  GPS_ERR_INVALID_ITEM = -101,
  // The request needs a parameter block (`params`) and has none.
  GPS_ERR_MORE_INFO = -102,
  // The item id is outside the range of the call used, the request type is
  // outside 0..4, or an answer is awaited from an item without a decoder.
  GPS_ERR_INVALID_TYPE = -103,
  // `result` is null where an answer must be stored (types 0, 2, 3); also
  // the status a hook without `result` gets for every packet.
  GPS_ERR_NULL_RESULT = -104,
  // `callback` is null for a request of type 3 or 4.
  GPS_ERR_NULL_CALLBACK = -105,
  // gps_get_data: nothing of the item has been stored yet.
  GPS_ERR_NO_DATA = -106,
  // The link reports the sensor unavailable (gps_comm_unavailable; it never
  // does).
  GPS_ERR_NOT_AVAILABLE = -107,
  // A call that needs the sensor awake was made while it sleeps.
  GPS_ERR_ASLEEP = -108,
  // gps_open was called while the sensor is awake (nothing changed).
  GPS_ERR_AWAKE = -109,
  // An answer whose content contradicts the request or its own layout.
  GPS_ERR_RECEIVE = -110,
  // A raw-packet or super-packet request asks for a length outside 1..250
  // (0..250 for a raw packet).
  GPS_ERR_BAD_LENGTH = -111,
};

inline constexpr uint16_t COMM_RING_SIZE = 512;

// The receive state machine the tick work feeds, given by the layer above
// when it opens the link with its `context`: returns GPS_OK when it took
// (or discarded) the byte, anything else when it cannot take it now
// (GPS_ERR_BUSY when entered while already running); a refused byte is
// offered again first, before any newer one.
using CommReceiver = GpsStatus (*)(uint8_t byte, void* context);

// Opens the sensor's port at 9600 baud, 8 data bits, 1 stop bit, odd parity
// with the link's rings, and feeds received bytes to `receive` (with
// `context`, which must stay valid while the port is open) from then on
// (null: they stay in the ring for gps_comm_read). Returns the port number
// opened (1..4; numbers outside 1..4 open 1).
// Errors: GPS_ERR_PORT_OPEN when the port is already open (the link keeps
// the port and receiver it had).
// Edition 1.06: COM2 for 2, else COM1; returns the number passed, no errors.
// A byte held from an earlier session is dropped. A line device that
// cannot be opened does not fail here: see pc_com_open_error.
int16_t gps_comm_open(int16_t port, CommReceiver receive, void* context);
// Closes the port. Errors: GPS_ERR_PORT_CLOSE when it is not open or its
// vector was taken over. Edition 1.06: no errors.
GpsStatus gps_comm_close();
// Next received byte 0..255, or -1 when none is waiting (or not open).
int16_t gps_comm_read();
// Offers the held byte, then every waiting byte, to the receiver until the
// ring is empty or a byte is refused (that byte is held). Returns 0; nothing
// is read without a receiver.
int16_t gps_comm_poll();
// The tick work, once per timer interrupt: counts the wait timer down by the
// ticks passed since it last did (pc_timer_ticks), then runs gps_comm_poll
// unless the previous tick's work is still running (that one then polls
// again before it ends). While the timer runs, received bytes raise the
// interrupt at once (pc_timer_raise): they are fed as they arrive, and a
// refused byte asks for the next tick.
void gps_timer_tick();
// DTR on / off on the open port; nothing before the first open.
void gps_dtr_on();
void gps_dtr_off();
// Break on / off on the open port; nothing before the first open.
void gps_break_on();
void gps_break_off();
// Always 0: the link is available (nonzero would make the library's calls
// fail with GPS_ERR_NOT_AVAILABLE).
int16_t gps_comm_unavailable();

// Waits. `flag` is the caller's 32-bit waiting flag (DataRequest.waiting),
// accessed atomically.
// Sets *flag to 1 (before sending the request).
void gps_wait_arm(uint32_t* flag);
// Waits until *flag is 0 (GPS_OK; the wait timer is set back to 0) or
// `ticks` timer ticks have passed. `ticks` is taken as 16 bits unsigned.
// Asks the timer for the tick that ends it (pc_timer_due) and idles the
// processor between tests (pc_idle). Only one wait at a time.
// Errors: GPS_ERR_TIMEOUT when the ticks ran out first (*flag still set),
// and at once inside the tick work, where no answer can come;
// GPS_ERR_INTERNAL for a null flag.
GpsStatus gps_wait_for(uint32_t* flag, int16_t ticks);
// Receive side: GPS_OK when *flag was nonzero (now 0).
// Errors: GPS_ERR_INTERNAL when it was already 0, or for a null flag.
GpsStatus gps_wait_release(uint32_t* flag);
// Ticks left in the running wait (0: none running or timed out).
uint16_t gps_wait_ticks_left();

// Critical sections: the returned flags go back to gps_critical_leave,
// which enables interrupts only if they were enabled before. Nest freely.
uint16_t gps_critical_enter();
void gps_critical_leave(uint16_t flags);

// Queues one byte. Errors: GPS_ERR_BUFFER_FULL when the transmit ring is
// full, the port is not open or transmit is off (not queued, nothing waits).
GpsStatus gps_send_byte(uint8_t byte);
// Queues `count` bytes; returns how many were not queued (0 when all were;
// count for a null pointer, 0 for count <= 0). They leave as one burst.
int16_t gps_send_bytes(const uint8_t* bytes, int16_t count);
// Transmit off (listen-only): every byte is refused as with a full ring
// (GPS_ERR_BUFFER_FULL) and nothing reaches the line. On at program start
// and after gps_comm_reset.
void gps_comm_set_transmit(bool on);
// Sees every byte that was queued for the line, with the `context` it was
// set with, on the thread that queued it, after the ring took it (null:
// none). Runs in a critical section, so one tap call runs at a time, and
// once gps_comm_set_send_tap has returned no call of the tap it replaced is
// running: its context may go. Kept short: it runs inside sending, also in
// the tick work.
using CommSendTap = void (*)(uint8_t byte, void* context);
void gps_comm_set_send_tap(CommSendTap tap, void* context);
// Bytes queued on this thread between gps_send_begin and gps_send_end leave
// for the line together at the end, as one write (a frame); queueing and
// its results are unchanged. Nest freely.
void gps_send_begin();
void gps_send_end();

// For tests, after pc_reset: the link and the driver back to program start
// (no port, no receiver, nothing held, no wait running). Call with no
// interrupt running.
void gps_comm_reset();
