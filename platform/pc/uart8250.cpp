// 8250 register model of COM1..COM4. No FIFO; received bytes wait in the
// line's input queue until the receiver buffer is read, so the line never
// overruns the model (the driver's ring is where bytes may be dropped). The
// transmitter hands each byte to the line's output queue at once and is
// empty again while that queue has room.
#include <algorithm>
#include <cstring>

#include "platform/pc/pc_hw.h"

namespace pcx {
namespace {

// | COM | base  | IRQ |
Uart uarts[kComPorts] = {
    {1, 0x3F8, 4},
    {2, 0x2F8, 3},
    {3, 0x3E8, 4},
    {4, 0x2E8, 3},
};

enum : uint8_t { kDlab = 0x80, kOut2 = 0x08, kIerRx = 0x01, kIerTx = 0x02 };
enum : uint8_t { kIirNone = 0x01, kIirTx = 0x02, kIirRx = 0x04 };
enum : uint8_t { kLsrDr = 0x01, kLsrThre = 0x20, kLsrTemt = 0x40 };
constexpr uint8_t kMsrLinesUp = 0xB0;  // DCD, DSR, CTS on; no changes

// The UARTs (bit com - 1) this thread queued bytes on since its outermost
// port access began: their lines send once when that access ends, not once
// a byte.
thread_local unsigned send_due = 0;

// hw_lock held.
void send_later(const Uart& u) { send_due |= 1u << (u.com - 1); }

bool thr_empty(const Uart& u) { return !u.tx_hold && (!u.line || !u.txq.full()); }

uint8_t iir(const Uart& u) {
  if ((u.ier & kIerRx) && u.dr) return kIirRx;
  if ((u.ier & kIerTx) && u.thre_pending) return kIirTx;
  return kIirNone;  // no line errors or modem changes are ever raised
}

uint8_t lsr(const Uart& u) {
  uint8_t v = u.dr ? kLsrDr : 0;
  if (thr_empty(u)) v |= kLsrThre;
  if (thr_empty(u) && u.txq.count == 0) v |= kLsrTemt;
  return v;
}

void load_receiver(Uart& u) {
  if (u.dr || u.rxq.count == 0) return;
  const bool was_full = u.rxq.full();
  u.rbr = u.rxq.pop();
  u.dr = true;
  if (was_full && u.line) u.line->kick();  // the reader may read again
}

void apply_line(Uart& u) {
  if (u.lcr & kDlab) return;  // the format is not final while the latch is open
  const PcLineSettings s = uart_settings(u);
  if (std::memcmp(&s, &u.applied, sizeof s) == 0) return;
  u.applied = s;
  if (u.line) u.line->apply(s);
}

}  // namespace

HwLock& hw_lock() {
  static HwLock m;
  return m;
}

Uart& uart(int com) { return uarts[com - 1]; }

void uart_send_queued() {
  while (send_due != 0) {
    const int com = __builtin_ctz(send_due) + 1;
    send_due &= send_due - 1;
    LineBackend* line;
    {
      std::lock_guard<pcx::HwLock> g(hw_lock());
      line = uart(com).line;  // the port may have been unwired meanwhile
    }
    // Lines live in static storage: one unwired since is closed, and its
    // send finds nothing to do.
    if (line) line->send();
  }
}

// Every register access comes here: the bases are multiples of 8.
Uart* uart_at(uint16_t port) {
  switch (port & ~uint16_t(7)) {
    case 0x3F8: return &uarts[0];
    case 0x2F8: return &uarts[1];
    case 0x3E8: return &uarts[2];
    case 0x2E8: return &uarts[3];
    default: return nullptr;
  }
}

void uart_reset(Uart& u) {
  u.rbr = u.ier = u.lcr = u.mcr = u.scr = u.dll = u.dlm = 0;
  u.dr = u.thre_pending = u.tx_hold = false;
  u.rxq.clear();
  u.txq.clear();
  u.applied = PcLineSettings{};
  uart_update(u);
}

void uart_update(Uart& u) {
  // Only COM1 and COM3, or COM2 and COM4, share an interrupt line.
  const auto raising = [](const Uart& o) { return (o.mcr & kOut2) && iir(o) != kIirNone; };
  const Uart& other = uarts[(u.com - 1) ^ 2];
  pic_line(u.irq, raising(u) || (other.irq == u.irq && raising(other)));
}

// Only reading the receiver buffer or the interrupt cause changes a
// register; every other read leaves the interrupt line as the last change
// left it (each change recomputes it).
uint8_t uart_read(Uart& u, int reg) {
  uint8_t v = 0;
  switch (reg) {
    case 0:
      if (u.lcr & kDlab) return u.dll;
      v = u.rbr;
      u.dr = false;
      load_receiver(u);
      break;
    case 1: return (u.lcr & kDlab) ? u.dlm : u.ier;
    case 2:
      v = iir(u);
      if (v == kIirTx) u.thre_pending = false;  // reading the cause clears it
      break;
    case 3: return u.lcr;
    case 4: return u.mcr;
    case 5: return lsr(u);
    case 6: return kMsrLinesUp;
    default: return u.scr;
  }
  uart_update(u);
  return v;
}

void uart_write(Uart& u, int reg, uint8_t value) {
  switch (reg) {
    case 0:
      if (u.lcr & kDlab) {
        u.dll = value;
      } else if (thr_empty(u)) {
        if (u.line) {
          send_later(u);
          u.txq.push(value);
        }
        u.thre_pending = thr_empty(u);
      }
      break;
    case 1:
      if (u.lcr & kDlab) {
        u.dlm = value;
      } else {
        u.ier = value & 0x0F;
        if ((u.ier & kIerTx) && thr_empty(u)) u.thre_pending = true;
      }
      break;
    case 3:
      u.lcr = value;
      apply_line(u);
      break;
    case 4:
      u.mcr = value & 0x1F;
      apply_line(u);
      break;
    case 7: u.scr = value; break;
    default: break;  // FIFO control, status registers: read-only here
  }
  uart_update(u);
}

PcLineSettings uart_settings(const Uart& u) {
  static constexpr uint8_t kParity[4] = {1, 2, 3, 4};  // odd, even, mark, space
  const unsigned divisor = unsigned(u.dlm) << 8 | u.dll;
  PcLineSettings s{};
  s.baud = divisor ? 115200 / divisor : 0;
  s.data_bits = uint8_t(5 + (u.lcr & 3));
  s.stop_bits = (u.lcr & 0x04) ? 2 : 1;
  s.parity = (u.lcr & 0x08) ? kParity[(u.lcr >> 4) & 3] : 0;
  s.brk = u.lcr & 0x40;
  s.dtr = u.mcr & 0x01;
  s.rts = u.mcr & 0x02;
  return s;
}

size_t uart_rx_push(Uart& u, const uint8_t* data, size_t n) {
  size_t k = 0;
  while (k < n && !u.rxq.full()) u.rxq.push(data[k++]);
  u.received += k;
  load_receiver(u);
  uart_update(u);
  return k;
}

size_t uart_rx_arrive(Uart& u, const uint8_t* data, size_t n) {
  size_t done = 0;
  while (done < n) {
    size_t k;
    {
      std::lock_guard<pcx::HwLock> g(hw_lock());
      k = uart_rx_push(u, data + done, std::min(n - done, kRxSlice));
    }
    take_pending();
    if (k == 0) break;  // the receiver is not being served
    done += k;
  }
  return done;
}

size_t uart_tx_pop(Uart& u, uint8_t* out, size_t max) {
  const bool was_empty = thr_empty(u);
  size_t k = 0;
  while (k < max && u.txq.count) out[k++] = u.txq.pop();
  if (!was_empty && thr_empty(u)) u.thre_pending = true;
  uart_update(u);
  return k;
}

void uart_hold(Uart& u, bool hold) {
  const bool was_empty = thr_empty(u);
  u.tx_hold = hold;
  if (!was_empty && thr_empty(u)) u.thre_pending = true;
  uart_update(u);
}

}  // namespace pcx
