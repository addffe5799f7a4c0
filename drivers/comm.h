// The comm link of the sensor library: owns the sensor's serial port and its
// two 512-byte rings, the timer tick work that feeds received bytes to the
// receive state machine, the tick-counted waits and the critical sections.
//
// Contexts: the tick work (gps_timer_tick) runs in timer interrupt 8 with
// interrupts enabled; on this platform that is the timer thread (or the
// caller of pc_timer_fire) holding the foreground lock, and its stack is
// that thread's own (at least 4096 bytes), so no stack switch is needed.
// Status values are those of sensor/library.h (GPS_ERR_*).
#pragma once

#include <cstdint>

inline constexpr uint16_t COMM_RING_SIZE = 512;

// The receive state machine the tick work feeds, given by the layer above
// when it opens the link: returns 0 when it took (or discarded) the byte,
// nonzero when it cannot take it now (-1 when entered while already
// running); a refused byte is offered again first, before any newer one.
using CommReceiver = int16_t (*)(uint8_t byte);

// Opens the sensor's port at 9600 baud, 8 data bits, 1 stop bit, odd parity
// with the link's rings, and feeds received bytes to `receive` from then on
// (null: they stay in the ring for gps_comm_read). Returns the port number
// opened (1..4; numbers outside 1..4 open 1), or -5 (GPS_ERR_PORT_OPEN) when
// the port is already open (the link keeps the port and receiver it had).
// Edition 1.06: COM2 for 2, else COM1; returns the number passed.
// A byte held from an earlier session is dropped. A line device that
// cannot be opened does not fail here: see pc_com_open_error.
int16_t gps_comm_open(int16_t port, CommReceiver receive);
// Closes the port. 0, or -6 (GPS_ERR_PORT_CLOSE) when it is not open or its
// vector was taken over. Edition 1.06: always 0.
int16_t gps_comm_close();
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
// Always 0: the link is available.
int16_t gps_comm_unavailable();

// Waits. `flag` is the caller's 32-bit waiting flag (DataRequest.waiting),
// accessed atomically.
// Sets *flag to 1 (before sending the request).
void gps_wait_arm(uint32_t* flag);
// Waits until *flag is 0 (returns 0; the wait timer is set back to 0) or
// `ticks` timer ticks have passed (returns -3, GPS_ERR_TIMEOUT; *flag is
// still set). `ticks` is taken as 16 bits unsigned. Asks the timer for the
// tick that ends it (pc_timer_due) and idles the processor between tests
// (pc_idle). Only one wait at a time.
int16_t gps_wait_for(uint32_t* flag, int16_t ticks);
// Receive side: 0 when *flag was nonzero (now 0); -4 (GPS_ERR_INTERNAL)
// when it was already 0.
int16_t gps_wait_release(uint32_t* flag);
// Ticks left in the running wait (0: none running or timed out).
uint16_t gps_wait_ticks_left();

// Critical sections: the returned flags go back to gps_critical_leave,
// which enables interrupts only if they were enabled before. Nest freely.
uint16_t gps_critical_enter();
void gps_critical_leave(uint16_t flags);

// Queues one byte: 0, or -2 (GPS_ERR_BUFFER_FULL) when the transmit ring is
// full or the port is not open (not queued, nothing waits).
int16_t gps_send_byte(uint8_t byte);
// Queues `count` bytes; returns how many were not queued (0 when all were;
// count for a null pointer, 0 for count <= 0). They leave as one burst.
int16_t gps_send_bytes(const uint8_t* bytes, int16_t count);
// Transmit off (listen-only): every byte is refused as with a full ring
// (-2) and nothing reaches the line. On at program start and after
// gps_comm_reset.
void gps_comm_set_transmit(bool on);
// Sees every byte that was queued for the line, on the thread that queued
// it, after the ring took it (null: none). Kept short: it runs inside
// sending, also in the tick work.
using CommSendTap = void (*)(uint8_t byte);
void gps_comm_set_send_tap(CommSendTap tap);
// Bytes queued on this thread between gps_send_begin and gps_send_end leave
// for the line together at the end, as one write (a frame); queueing and
// its results are unchanged. Nest freely.
void gps_send_begin();
void gps_send_end();

// For tests, after pc_reset: the link and the driver back to program start
// (no port, no receiver, nothing held, no wait running). Call with no
// interrupt running.
void gps_comm_reset();
