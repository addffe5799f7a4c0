// Comm link: the sensor's port, the tick work, waits and critical sections.
#include "drivers/comm.h"

#include <atomic>

#include "drivers/uart.h"
#include "platform/edition.h"
#include "platform/pc/pc.h"

namespace {

std::atomic<int16_t> comm_port{0};
// Set by gps_comm_open before the timer hook goes in, read by the tick work;
// the context is stored before the receiver that takes it.
std::atomic<CommReceiver> receiver{nullptr};
std::atomic<void*> receiver_context{nullptr};
uint8_t comm_rx_ring[COMM_RING_SIZE];
uint8_t comm_tx_ring[COMM_RING_SIZE];
// Touched only by the tick work (and gps_comm_open before the timer hook).
uint8_t held_byte;
bool byte_held;
std::atomic<int16_t> tick_nesting{0};
// A nested tick found receive work to do: the running one does it.
std::atomic<bool> receive_owed{false};
// The running wait: ticks left (`wait_ticks`, low 16 bits) as of the timer
// tick count in the high bits. The tick work counts it down by the ticks
// passed since then, one step for all the ticks one interrupt stands for.
std::atomic<uint64_t> wait_state{0};
// Listen-only runs turn the transmit side off; --record-both taps it.
std::atomic<bool> transmit_on{true};
// Changed and called only in critical sections.
CommSendTap send_tap = nullptr;
void* send_tap_context = nullptr;
std::atomic<bool> send_tapped{false};  // send_tap is set: the one test outside
// Inside gps_send_begin/gps_send_end a thread's bytes are queued and the
// transmitter started once at the end, not once a byte: each start is an
// enable-register update under the interrupt lock. Per thread, as the line
// batch is.
thread_local int send_depth = 0;
thread_local bool transmit_owed = false;

uint64_t wait_pack(uint32_t tick, uint16_t left) { return uint64_t(tick) << 16 | left; }
uint16_t wait_left(uint64_t state) { return uint16_t(state); }

void count_wait_down(uint32_t now) {
  uint64_t state = wait_state.load();
  for (;;) {
    const uint16_t left = wait_left(state);
    if (left == 0) return;
    const uint32_t passed = now - uint32_t(state >> 16);
    const uint16_t rest = passed >= left ? 0 : uint16_t(left - passed);
    if (wait_state.compare_exchange_weak(state, wait_pack(now, rest))) return;
  }
}

int16_t port() { return comm_port.load(std::memory_order_acquire); }

// The driver of this edition: port-numbered, or the single-port one.
int16_t uart_get() {
  if constexpr (fd::kEdition106) return com_get();
  else return com_get(port());
}
uint8_t uart_put(uint8_t byte) {
  if constexpr (fd::kEdition106) return com_put(byte);
  else return com_put(port(), byte);
}
uint8_t uart_queue(uint8_t byte) {
  if constexpr (fd::kEdition106) return com_queue(byte);
  else return com_queue(port(), byte);
}
void uart_start_transmit() {
  if constexpr (fd::kEdition106) com_start_transmit();
  else com_start_transmit(port());
}
void uart_dtr(bool on) {
  if constexpr (fd::kEdition106) on ? com_dtr_on() : com_dtr_off();
  else on ? com_dtr_on(port()) : com_dtr_off(port());
}
void uart_break(bool on) {
  if constexpr (fd::kEdition106) on ? com_break_on() : com_break_off();
  else on ? com_break_on(port()) : com_break_off(port());
}

// The driver's receive notification: the tick work at once.
void raise_timer(void*) { pc_timer_raise(); }

void set_receiver(CommReceiver receive, void* context) {
  receiver_context.store(context, std::memory_order_release);
  receiver.store(receive, std::memory_order_release);
}

}  // namespace

int16_t gps_comm_open(int16_t number, CommReceiver receive, void* context) {
  byte_held = false;  // a byte of an earlier session is not this one's
  if constexpr (fd::kEdition106) {
    com_open(number, 9600, 8, 1, COM_PARITY_ODD);
    com_set_receive_notify(raise_timer, nullptr);
    set_receiver(receive, context);
    comm_port.store(number, std::memory_order_release);
    return number;
  } else {
    const int16_t r = com_open(number, 9600, 8, 1, COM_PARITY_ODD, comm_rx_ring,
                               COMM_RING_SIZE, comm_tx_ring, COMM_RING_SIZE);
    // A refused open must not make the link forget a port it has open.
    if (r < 0) return GPS_ERR_PORT_OPEN;
    // Received bytes are handled as they arrive, as a tick would (its count
    // unchanged), not only at the next tick.
    com_set_receive_notify(r, raise_timer, nullptr);
    set_receiver(receive, context);
    comm_port.store(r, std::memory_order_release);
    return r;
  }
}

GpsStatus gps_comm_close() {
  if constexpr (fd::kEdition106) {
    com_close();
    return GPS_OK;
  } else {
    return com_close(port()) < 0 ? GPS_ERR_PORT_CLOSE : GPS_OK;
  }
}

int16_t gps_comm_read() { return uart_get(); }

int16_t gps_comm_poll() {
  const CommReceiver receive = receiver.load(std::memory_order_acquire);
  if (!receive) return 0;
  void* const context = receiver_context.load(std::memory_order_acquire);
  if (byte_held) {
    if (receive(held_byte, context) != GPS_OK) return 0;  // still refused: keep it
    byte_held = false;
  }
  for (;;) {
    const int16_t b = gps_comm_read();
    if (b < 0) return 0;
    if (receive(uint8_t(b), context) != GPS_OK) {
      held_byte = uint8_t(b);
      byte_held = true;
      return 0;
    }
  }
}

void gps_timer_tick() {
  count_wait_down(pc_timer_ticks());
  if (tick_nesting.fetch_add(1) + 1 > 1) {  // previous tick work still running
    receive_owed.store(true);
    tick_nesting.fetch_sub(1);
    return;
  }
  // The tick work runs on its thread's own stack (at least 4096 bytes), so
  // there is no stack to switch to.
  receive_owed.store(false);
  // No later tick may come to feed what a nested one skipped.
  do {
    gps_comm_poll();
  } while (!byte_held && receive_owed.exchange(false));
  // A refused byte is offered again at the next tick: have one come.
  if (byte_held) pc_timer_due(pc_timer_ticks() + 1);
  tick_nesting.fetch_sub(1);
}

void gps_dtr_on() { uart_dtr(true); }
void gps_dtr_off() { uart_dtr(false); }
void gps_break_on() { uart_break(true); }
void gps_break_off() { uart_break(false); }
int16_t gps_comm_unavailable() { return 0; }

void gps_wait_arm(uint32_t* flag) {
  if (flag) std::atomic_ref<uint32_t>(*flag).store(1, std::memory_order_release);
}

GpsStatus gps_wait_for(uint32_t* flag, int16_t ticks) {
  if (!flag) return GPS_ERR_INTERNAL;
  // Inside the tick work no answer can come (its ticks skip the receive
  // work) and this thread is the one that would count the ticks down.
  if (pc_in_timer_interrupt()) return GPS_ERR_TIMEOUT;
  std::atomic_ref<uint32_t> waiting(*flag);
  const uint16_t n = uint16_t(ticks);
  const uint32_t now = pc_timer_ticks();
  wait_state.store(wait_pack(now, n));
  if (n != 0) pc_timer_due(now + n);  // the timer wakes for the time-out
  for (;;) {
    if (waiting.load(std::memory_order_acquire) == 0) {
      wait_state.store(0);
      return GPS_OK;
    }
    if (wait_left(wait_state.load()) == 0) return GPS_ERR_TIMEOUT;
    pc_idle();
  }
}

GpsStatus gps_wait_release(uint32_t* flag) {
  if (!flag) return GPS_ERR_INTERNAL;
  const uint32_t was = std::atomic_ref<uint32_t>(*flag).exchange(0, std::memory_order_acq_rel);
  return was ? GPS_OK : GPS_ERR_INTERNAL;
}

uint16_t gps_wait_ticks_left() { return wait_left(wait_state.load()); }

uint16_t gps_critical_enter() { return int_save_disable(); }
void gps_critical_leave(uint16_t flags) { int_restore(flags); }

namespace {
uint8_t queue_byte(uint8_t byte) {
  if (send_depth == 0) return uart_put(byte);
  if (uart_queue(byte)) {
    transmit_owed = true;
    return 1;
  }
  if (!transmit_owed) return 0;
  // The ring is full of this run: let it drain as sending byte by byte
  // would have, then try again.
  uart_start_transmit();
  return uart_queue(byte);
}
}  // namespace

GpsStatus gps_send_byte(uint8_t byte) {
  if (!transmit_on.load(std::memory_order_relaxed) || !queue_byte(byte)) return GPS_ERR_BUFFER_FULL;
  if (send_tapped.load(std::memory_order_acquire)) {
    // The foreground and the tick work may both send: one tap call at a
    // time, and none still running once the tap is changed.
    const uint16_t flags = gps_critical_enter();
    if (send_tap) send_tap(byte, send_tap_context);
    gps_critical_leave(flags);
  }
  return GPS_OK;
}

void gps_comm_set_transmit(bool on) { transmit_on.store(on); }
void gps_comm_set_send_tap(CommSendTap tap, void* context) {
  const uint16_t flags = gps_critical_enter();
  send_tap = tap;
  send_tap_context = context;
  send_tapped.store(tap != nullptr, std::memory_order_release);
  gps_critical_leave(flags);
}

int16_t gps_send_bytes(const uint8_t* bytes, int16_t count) {
  if (count <= 0) return 0;
  if (!bytes) return count;
  gps_send_begin();
  int16_t left = 0;
  // Stop at the first refusal: later bytes must not go out with a gap.
  for (int16_t i = 0; i < count && left == 0; ++i)
    if (gps_send_byte(bytes[i]) != 0) left = int16_t(count - i);
  gps_send_end();
  return left;
}

void gps_send_begin() {
  pc_line_batch_begin();
  ++send_depth;
}
void gps_send_end() {
  if (send_depth > 0 && --send_depth == 0 && transmit_owed) {
    transmit_owed = false;
    uart_start_transmit();  // before the batch ends: the bytes join its write
  }
  pc_line_batch_end();
}

void gps_comm_reset() {
  com_reset();
  comm_port.store(0);
  set_receiver(nullptr, nullptr);
  byte_held = false;
  held_byte = 0;
  send_depth = 0;
  transmit_owed = false;
  tick_nesting.store(0);
  receive_owed.store(false);
  wait_state.store(0);
  transmit_on.store(true);
  send_tapped.store(false);
  send_tap = nullptr;
  send_tap_context = nullptr;
}
