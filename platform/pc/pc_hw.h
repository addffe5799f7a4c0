// Inside the emulated PC: the hardware lock and the models behind the ports.
// Not for the drivers; they go through pc.h and line.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/pc/line.h"

namespace pcx {

// Innermost lock over the 8259 and 8250 models. Never held while taking an
// interrupt or the foreground/interrupt locks, except by the thread that
// reads the lines while it runs a serial interrupt's service (see cpu.cpp).
// Taken again by the thread that holds it, it only counts.
class HwLock {
 public:
  // Inline: every register access takes it, mostly as a count.
  void lock() {
    if (depth_++ == 0) mutex_.lock();
  }
  void unlock() {
    if (--depth_ == 0) mutex_.unlock();
  }

 private:
  static inline thread_local int depth_ = 0;  // how often this thread holds it
  std::mutex mutex_;
};
HwLock& hw_lock();

// Takes every interrupt that is deliverable now, on the calling thread, if
// it has interrupts enabled. Call with no hardware lock held.
void take_pending();

// ---- 8259 (hw_lock held) --------------------------------------------------
void pic_reset();
void pic_line(int irq, bool level);  // a rising level latches a request
uint8_t pic_read(uint16_t port);
void pic_write(uint16_t port, uint8_t value);
int pic_pick();            // deliverable IRQ or -1
bool pic_ack(int irq);     // if deliverable: mark in service, true
void pic_request(int irq); // edge from a pulse source (the timer)

// ---- fixed byte queue -----------------------------------------------------
struct ByteQueue {
  uint8_t data[PC_MEM_LINE_QUEUE] = {};
  size_t head = 0, count = 0;
  bool full() const { return count == sizeof data; }
  size_t room() const { return sizeof data - count; }
  void clear() { head = count = 0; }
  void push(uint8_t b) { data[(head + count++) % sizeof data] = b; }
  uint8_t pop() {
    uint8_t b = data[head];
    head = (head + 1) % sizeof data;
    --count;
    return b;
  }
  uint8_t at(size_t i) const { return data[(head + i) % sizeof data]; }
};

// ---- 8250 (hw_lock held unless said otherwise) ----------------------------
struct Uart {
  Uart(int c, uint16_t b, int i) : com(c), base(b), irq(i) {}
  int com = 0;  // 1..4
  uint16_t base = 0;
  int irq = 0;
  uint8_t rbr = 0, ier = 0, lcr = 0, mcr = 0, scr = 0, dll = 0, dlm = 0;
  bool dr = false;            // receiver buffer full
  bool thre_pending = false;  // transmitter-empty interrupt cause latched
  bool tx_hold = false;       // in-memory line holds the transmitter busy
  ByteQueue rxq;              // line input not yet in the receiver buffer
  ByteQueue txq;              // sent bytes not yet taken by the line
  LineBackend* line = nullptr;  // null: unconnected
  PcLineSettings applied{};
  uint64_t received = 0;  // bytes from the line, ever
};

inline constexpr int kComPorts = 4;
Uart& uart(int com);        // com 1..4
Uart* uart_at(uint16_t port);  // the UART whose registers include `port`
void uart_reset(Uart& u);
uint8_t uart_read(Uart& u, int reg);
void uart_write(Uart& u, int reg, uint8_t value);
PcLineSettings uart_settings(const Uart& u);
size_t uart_rx_push(Uart& u, const uint8_t* data, size_t n);
// Bytes from the line, without hw_lock: pushed kRxSlice at a time, the
// interrupts they raise taken on this thread after each slice (the serial
// service, then the tick work its receive notification asks for), so a
// burst reaches the driver's ring no faster than the tick work empties it,
// as bytes arriving one by one would. Returns how many the queue took.
inline constexpr size_t kRxSlice = 16;
size_t uart_rx_arrive(Uart& u, const uint8_t* data, size_t n);
size_t uart_tx_pop(Uart& u, uint8_t* out, size_t max);
void uart_update(Uart& u);  // recompute the interrupt line
void uart_hold(Uart& u, bool hold);  // in-memory line: transmitter busy
// Call without hw_lock when the thread's outermost port access, interrupt
// taking or line batch ends: the lines this thread queued bytes on send.
void uart_send_queued();

// ---- lines ----------------------------------------------------------------
// Opens the port's device if it was not tried since it was named. Call
// without hw_lock.
void line_ensure(int com);
bool lines_claimed_here();  // the calling thread reads the lines' input
// For the claiming thread's wait: each port's line and the descriptor its
// input is waited on (-1: none now), with the line's input generation.
struct LineInput {
  LineBackend* line = nullptr;
  int fd = -1;
  uint32_t generation = 0;
};
void line_inputs(LineInput (&out)[kComPorts]);
void lines_close_all_unconnected();  // pc_reset

// ---- vectors --------------------------------------------------------------
void vectors_reset();
void bios_reset();
void bios_timer_tick();

// ---- timer ----------------------------------------------------------------
// Raises IRQ 0 and takes it on this thread if it has interrupts enabled
// (else it stays pending). True when interrupt 8 ran.
bool raise_timer();
// At interrupt 8: the ticks counted since the previous one was taken.
uint32_t timer_take_passed();
void timer_reset();  // pc_reset, with the timer stopped
// While `on` (the lines claimed, pc_lines_claim) the timer thread sleeps
// and the claiming thread's waits take the due ticks: timer_fd is armed
// for the next one (-1 while not on), and timer_fd_ready, on the claiming
// thread when it is readable, takes interrupt 8 when it is due.
void timer_serve_elsewhere(bool on);
int timer_fd();
void timer_fd_ready();

}  // namespace pcx
