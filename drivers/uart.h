// Interrupt-driven 8250 UART driver: a receive ring filled by the interrupt
// service routine and a transmit ring it drains, both in caller storage.
//
// Two forms of the driver live here. The port-numbered form (COM1..COM4,
// rings supplied by the caller, failures reported) is edition 1.08's; the
// single-port form (COM1 or COM2, fixed 512-byte rings, no port number in
// its calls, no failure reports) is edition 1.06's. The comm link picks the
// one of its edition.
#pragma once

#include <atomic>
#include <cstdint>

inline constexpr int16_t COM_PARITY_NONE = 0;
inline constexpr int16_t COM_PARITY_ODD = 1;
inline constexpr int16_t COM_PARITY_EVEN = 2;
inline constexpr int16_t COM_PARITY_MARK = 3;
inline constexpr int16_t COM_PARITY_SPACE = 4;

// State of one port. Ring positions and counts are shared with the service
// routine, which runs on another thread: they are atomics (one producer,
// one consumer each; a position is published after its byte is stored or
// read). The rest is written by com_open before the vector is installed.
struct ComPort {
  uint8_t pic_unmasked;  // 1: com_open unmasked the IRQ, com_close masks it
  uint8_t lcr;           // line control register as last written
  uint8_t mcr;           // modem control register as last written
  std::atomic<int16_t> rx_count;  // bytes waiting in the receive ring
  std::atomic<int16_t> tx_count;  // bytes waiting in the transmit ring
  uint16_t vector;                // interrupt vector of the IRQ
  std::atomic<uint16_t> base;     // I/O base; 0 = closed
  uint16_t irq_mask;              // 8259 mask bit
  uint16_t eoi;                   // specific end-of-interrupt command
  uint8_t* rx_buf;
  uint8_t* tx_buf;
  uint16_t rx_size;
  uint16_t tx_size;
  std::atomic<uint8_t*> rx_in;   // next received byte goes here (ISR)
  std::atomic<uint8_t*> rx_out;  // next byte com_get hands out
  std::atomic<uint8_t*> tx_in;   // next queued byte goes here (com_put)
  std::atomic<uint8_t*> tx_out;  // next byte the ISR sends
  void (*old_vector)();          // vector contents before com_open
  void (*isr)();                 // this port's entry routine
};

// ---- port-numbered driver (edition 1.08) ----------------------------------

// Records of COM1..COM4 (index port - 1), all zero at program start.
extern ComPort com_ports[4];

// Opens a port: numbers 1..4 select their row (COM1 0x3F8 IRQ 4, COM2 0x2F8
// IRQ 3, COM3 0x3E8 IRQ 4, COM4 0x2E8 IRQ 3), any other number COM1. Line
// codes: data bits 5..7, anything else 8; stop bits 1, anything else 2;
// parity COM_PARITY_*, anything outside 0..4 none. Rings use the caller's
// storage (sizes >= 2), which must stay valid until com_close succeeded.
// Returns the port number opened (1..4), or -1 when that port is already
// open (nothing changed). The baud argument is read as unsigned 16 bits
// (so 38400 and 57600 work); 0 programs 9600.
int16_t com_open(int16_t port, int16_t baud, int16_t data_bits, int16_t stop_bits,
                 int16_t parity, uint8_t* rx_buf, uint16_t rx_size, uint8_t* tx_buf,
                 uint16_t tx_size);
// Closes a port. Returns 0, or -1 when the number is outside 1..4, the port
// is not open, or its vector no longer holds the port's entry routine (then
// vector, controller mask and record stay; the UART is silenced).
int16_t com_close(int16_t port);
// Queues a byte. 1 when queued; 0 for a number outside 1..4, a closed port
// or a full transmit ring (size - 1 bytes), nothing queued.
uint8_t com_put(int16_t port, uint8_t byte);
// com_put without the transmitter interrupt: the byte waits in the ring
// until com_start_transmit or the next com_put (a run of bytes starts the
// transmitter once). Returns as com_put.
uint8_t com_queue(int16_t port, uint8_t byte);
// Enables the transmitter interrupt, so queued bytes leave; nothing for a
// number outside 1..4 or a closed port.
void com_start_transmit(int16_t port);
// Next received byte 0..255; -1 for a bad number, a closed port or an empty
// receive ring.
int16_t com_get(int16_t port);
// Bytes waiting; 0 for a bad number or a closed port.
int16_t com_rx_count(int16_t port);
int16_t com_tx_count(int16_t port);
// The byte n places after the next one com_get returns, left in the ring;
// -1 for a bad number, a closed port, or unless 0 <= n < com_rx_count.
int16_t com_peek(int16_t port, int16_t n);
// tx_size - tx_count; 0 for a bad number or a closed port.
int16_t com_tx_free(int16_t port);
// Empty a ring (for a number 1..4, open or not; nothing otherwise).
void com_flush_tx(int16_t port);
void com_flush_rx(int16_t port);
// com_put for every byte of `text` before its zero; bytes that do not fit
// are dropped. Nothing for a null text.
void com_put_string(int16_t port, const char* text);
// Set / clear break (line control bit 6) and DTR (modem control bit 0) of an
// open port; nothing for a bad number or a closed port.
void com_break_on(int16_t port);
void com_break_off(int16_t port);
void com_dtr_on(int16_t port);
void com_dtr_off(int16_t port);
// Interrupt entry routines, reached only through the vectors.
void com_isr1();
void com_isr2();
void com_isr3();
void com_isr4();
// Serves every pending cause of one port's UART (port 1..4), then sends
// its EOI, or chains to the previous vector owner when nothing was pending.
void com_service(int16_t port);

// ---- single-port driver (edition 1.06) ------------------------------------

inline constexpr uint16_t COM_FIXED_RING = 512;

// The driver's one port record and its fixed rings (transmit ring first).
extern ComPort com_single;
struct ComFixedRings {
  uint8_t tx[COM_FIXED_RING];
  uint8_t rx[COM_FIXED_RING];
};
extern ComFixedRings com_fixed_rings;

// Opens COM2 for port number 2, COM1 for any other number, with the fixed
// rings; the line codes are those of the port-numbered com_open. Opening an
// open port opens it again (rings emptied).
void com_open(int16_t port, int16_t baud, int16_t data_bits, int16_t stop_bits,
              int16_t parity);
// Silences the UART (modem control 0, DTR off too), masks the IRQ again if
// opening unmasked it, restores the previous vector. Nothing before the
// first open.
void com_close();
// As the port-numbered calls, on the one port. Before the first open they
// do nothing and return their failure value (0 / -1 / 0).
uint8_t com_put(uint8_t byte);
uint8_t com_queue(uint8_t byte);
void com_start_transmit();
int16_t com_get();
int16_t com_rx_count();
int16_t com_tx_count();
int16_t com_peek(int16_t n);
int16_t com_tx_free();
void com_flush_tx();
void com_flush_rx();
void com_put_string(const char* text);
void com_break_on();
void com_break_off();
void com_dtr_on();
void com_dtr_off();
// Interrupt entry routine of the single port; serves it and always sends
// its EOI (never chains).
void com_isr();

// ---- both forms -----------------------------------------------------------

// Called by the service routine, interrupts disabled, after it took
// received bytes from the UART (into the ring, or dropped with the ring
// full), so that the comm link has them handled now rather than at the next
// timer tick. It may only raise an interrupt or set a flag. `context` is
// the one it was set with.
using ComReceiveNotify = void (*)(void* context);
// The routine of port 1..4 of the port-numbered driver (nothing for other
// numbers), or of the single port, with its context; null for none. Kept
// over closing and opening, until com_reset. The context is stored before
// the routine: a notification between the two may still pair the old
// routine with the new context, so change both only while the port's
// interrupt cannot come (before it is opened, or with interrupts disabled).
void com_set_receive_notify(int16_t port, ComReceiveNotify notify, void* context);
void com_set_receive_notify(ComReceiveNotify notify, void* context);

// For tests, after pc_reset: every port record of both forms back to its
// program-start state (all zero, so every port closed and the single port
// never opened). Ports are forgotten, not closed: pc_reset has already put
// the vectors and the controller back. Call with no interrupt running.
void com_reset();
