// 8250 UART driver over the emulated PC. Both forms of the driver share the
// register-level steps; where they differ a row of kForms says how.
#include "drivers/uart.h"

#include "platform/pc/pc.h"

// Moves bytes between an 8250's registers and two rings per port, with the interrupt service
// routine at one end of each ring and the callers at the other. Public calls first look up a
// ComPort record; a null result stands for a port that cannot be used, and the shared helpers then
// do nothing or return their failure value. A put stores a byte and enables the transmitter
// interrupt, and service does the actual sending; received bytes take the opposite path, with a
// notification after each batch. Opening has to fill the record before it installs the vector,
// because service reads that record from then on.
ComPort com_ports[4];
ComPort com_single;
ComFixedRings com_fixed_rings;

namespace {

// Offsets from the I/O base. Offset 0 reads the receiver and writes the transmitter; while line
// control bit 7 is set, offsets 0 and 1 reach the divisor latch instead.
enum : uint16_t { kRbr = 0, kIer = 1, kIir = 2, kLcr = 3, kMcr = 4, kLsr = 5, kMsr = 6 };
enum : uint8_t { kPicCommand = 0x20, kPicMask = 0x21 };
// 0x0A is RTS (0x02) plus OUT2 (0x08). On a PC, OUT2 gates the UART's interrupt line, so clearing
// it cuts off interrupts.
enum : uint8_t { kMcrDtr = 0x01, kMcrRtsOut2 = 0x0A, kLcrBreak = 0x40, kIerTx = 0x02 };

// The columns depend on one another: IRQ 4 gives vector 8 + 4 = 0x0C, mask bit 1 << 4 = 0x10 and
// EOI 0x60 + 4 = 0x64. COM1 and COM3 share one IRQ and vector, as do COM2 and COM4, which is why
// the numbered form chains.
struct PortRow {
  uint16_t base;
  uint8_t irq;
  uint8_t vector;
  uint8_t mask;
  uint8_t eoi;
  void (*isr)();
};
// | port | I/O base | IRQ | vector | mask bit | EOI  | entry    |
constexpr PortRow kPorts[4] = {
    {0x3F8, 4, 0x0C, 0x10, 0x64, com_isr1},
    {0x2F8, 3, 0x0B, 0x08, 0x63, com_isr2},
    {0x3E8, 4, 0x0C, 0x10, 0x64, com_isr3},
    {0x2E8, 3, 0x0B, 0x08, 0x63, com_isr4},
};

// How a form of the driver opens, serves and closes.
struct Form {
  bool refuses_open_port;   // open: an open port gives -1
  bool calls_bios;          // open: BIOS serial init first
  bool keeps_dtr;           // open: modem control keeps DTR (else 0x0A)
  bool ier_before_vector;   // open: interrupt enable written before the vector
  bool chains;              // service: nothing pending -> previous owner
  bool checks_vector;       // close: vector taken over -> -1
  uint8_t close_mcr_keeps;  // close: modem control bits kept
  bool marks_closed;        // close: base back to 0
};
// | form                | refuses open | BIOS  | keeps DTR | IER first | chains | checks vector | close keeps | marks closed |
constexpr Form kNumbered = {true, true, true, false, true, true, kMcrDtr, true};
// With marks_closed false the base stays set after com_close, so open_single still finds the
// record; only forget clears it.
constexpr Form kSingle = {false, false, false, true, false, false, 0x00, false};

// Line control bits of the line codes.
// | data bits 5 | 6 | 7 | other |
constexpr uint8_t kWordLength[4] = {0x00, 0x01, 0x02, 0x03};
// | none | odd | even | mark | space |
constexpr uint8_t kParityBits[5] = {0x00, 0x08, 0x18, 0x28, 0x38};

// Builds the line control value: 8 data bits, 1 stop bit, no parity give 0x03; 7 data bits, 1 stop
// bit, even give 0x02 | 0x18 = 0x1A. Bit 7 is zero in every result, so writing it also switches
// offsets 0 and 1 back from the divisor latch.
uint8_t line_control(int16_t data_bits, int16_t stop_bits, int16_t parity) {
  const uint8_t word = (data_bits >= 5 && data_bits <= 7) ? kWordLength[data_bits - 5]
                                                          : kWordLength[3];
  // With 5 data bits the UART turns this bit into 1.5 stop bits rather than 2.
  const uint8_t stop = stop_bits == 1 ? 0x00 : 0x04;
  const uint8_t par = (parity >= 0 && parity <= 4) ? kParityBits[parity] : 0x00;
  return uint8_t(word | stop | par);
}

// Clock divided by 16 times the rate: 9600 gives 1843200 / 153600 = 12. The cast to unsigned
// matters above 32767: 38400 arrives as -27136, is read back as 38400 and gives 3.
uint16_t divisor(int16_t baud) {
  const uint32_t rate = uint16_t(baud) ? uint16_t(baud) : 9600;
  const uint32_t d = 1843200u / (rate * 16u);
  return uint16_t(d ? d : 1);
}

// Next ring position, wrapping to the start: in a 4-byte ring, offset 3 goes to offset 0. Equal
// positions mean empty, so the producers stop one slot short and a ring of 512 holds 511 bytes.
uint8_t* advance(uint8_t* pos, uint8_t* start, uint16_t size) {
  return pos + 1 >= start + size ? start : pos + 1;
}

// Receive notifications: COM1..COM4 of the numbered form, then the single
// port, each with its context (stored before the routine that takes it).
struct ReceiveNotify {
  std::atomic<ComReceiveNotify> notify{nullptr};
  std::atomic<void*> context{nullptr};
};
ReceiveNotify receive_notify[5];
// The subtraction turns the record's address into its index, so p must be com_single or an element
// of com_ports; a copy of a record would give a meaningless index.
ReceiveNotify& notify_of(const ComPort& p) {
  return &p == &com_single ? receive_notify[4] : receive_notify[&p - com_ports];
}
void set_notify(ReceiveNotify& n, ComReceiveNotify notify, void* context) {
  n.context.store(context, std::memory_order_release);
  n.notify.store(notify, std::memory_order_release);
}

ComPort* numbered(int16_t port) {
  if (port < 1 || port > 4) return nullptr;
  return &com_ports[port - 1];
}
// Null for a bad number and for a closed port alike, which lets the helpers handle both with one
// test.
ComPort* open_numbered(int16_t port) {
  ComPort* p = numbered(port);
  return p && p->base.load(std::memory_order_acquire) ? p : nullptr;
}
ComPort* open_single() {
  return com_single.base.load(std::memory_order_acquire) ? &com_single : nullptr;
}

// Shared open sequence: record and rings, line settings, modem control, vector, then the interrupt
// controller. The caller has already settled the port number and whether an open port is refused.
void open_port(ComPort& p, int16_t number, const PortRow& row, const Form& form,
               int16_t baud, int16_t data_bits, int16_t stop_bits, int16_t parity,
               uint8_t* rx_buf, uint16_t rx_size, uint8_t* tx_buf, uint16_t tx_size) {
  const uint16_t base = row.base;
  p.vector = row.vector;
  p.base.store(base, std::memory_order_release);
  p.irq_mask = row.mask;
  p.eoi = row.eoi;
  p.isr = row.isr;

  p.rx_buf = rx_buf;
  p.rx_size = rx_size;
  p.tx_buf = tx_buf;
  p.tx_size = tx_size;
  p.rx_in.store(rx_buf);
  p.rx_out.store(rx_buf);
  p.tx_in.store(tx_buf);
  p.tx_out.store(tx_buf);
  p.rx_count.store(0);
  p.tx_count.store(0);

  if (form.calls_bios) bios_serial_init(uint16_t(number - 1), 0xE3);  // 9600 8N1

  // Opening again over our own entry routine must not lose the routine
  // that was there before it.
  const pc_vector current = dos_get_vector(p.vector);
  // If the vector already holds this port's routine, old_vector is kept; saving it again would
  // make the port its own previous owner, and closing would restore the driver's routine.
  if (current != p.isr) p.old_vector = current;

  const uint16_t d = divisor(baud);
  // Bit 7 opens the divisor latch. For 9600 the two writes are 0 and 12; the line control write
  // below closes the latch, and it must come before any use of the receiver or the interrupt
  // enable register.
  outportb(base + kLcr, 0x80);
  outportb(base + 1, uint8_t(d >> 8));
  outportb(base + 0, uint8_t(d & 0xFF));

  p.lcr = line_control(data_bits, stop_bits, parity);
  outportb(base + kLcr, p.lcr);

  // Reading the register back carries over a DTR that is already on, so a connected modem sees no
  // drop during opening.
  const uint8_t dtr = form.keeps_dtr ? (inportb(base + kMcr) & kMcrDtr) : 0;
  p.mcr = uint8_t(dtr | kMcrRtsOut2);
  outportb(base + kMcr, p.mcr);

  if (form.ier_before_vector) outportb(base + kIer, 0x01);
  dos_set_vector(p.vector, p.isr);
  // Enabled only after the vector is in place, so the numbered form's first interrupt from this
  // UART finds its own routine.
  if (!form.ier_before_vector) outportb(base + kIer, 0x01);

  const uint8_t mask = inportb(kPicMask);
  // Records whether this open changed the mask. If COM1 has already unmasked IRQ 4, opening COM3
  // stores 0 here, and closing COM3 leaves the IRQ on for COM1.
  p.pic_unmasked = (mask & p.irq_mask) ? 1 : 0;
  if (p.pic_unmasked) outportb(kPicMask, uint8_t(mask & ~p.irq_mask));

  // These reads discard leftover bytes and clear interrupt causes and status changes from before
  // the open; the EOI then ends any request still in service.
  inportb(base + kRbr);
  inportb(base + kRbr);
  inportb(base + kIir);
  inportb(base + kIir);
  inportb(base + kLsr);
  inportb(base + kMsr);
  outportb(kPicCommand, uint8_t(p.eoi));
}

// Silences the UART before touching the vector, so that it raises nothing while ownership changes.
int16_t close_port(ComPort& p, const Form& form) {
  const uint16_t base = p.base.load(std::memory_order_acquire);
  outportb(base + kIer, 0);
  p.mcr &= form.close_mcr_keeps;
  outportb(base + kMcr, p.mcr);
  inportb(base + kRbr);
  inportb(base + kRbr);
  inportb(base + kIir);
  inportb(base + kIir);
  // With a shared vector, ports must close in reverse order of opening: if COM3 was opened after
  // COM1, closing COM1 first returns -1 here. Its base stays set, so the close can be repeated
  // once COM3 has restored the vector.
  if (form.checks_vector && dos_get_vector(p.vector) != p.isr) return -1;
  if (p.pic_unmasked == 1) outportb(kPicMask, uint8_t(inportb(kPicMask) | p.irq_mask));
  dos_set_vector(p.vector, p.old_vector);
  if (form.marks_closed) p.base.store(0, std::memory_order_release);
  return 0;
}

// The receiver: every byte it holds, into the ring while there is room.
void receive(ComPort& p, uint16_t base) {
  // The first read needs no status test, since the interrupt cause already reported data; later
  // rounds depend on the data-ready bit.
  do {
    const uint8_t byte = inportb(base + kRbr);
    uint8_t* in = p.rx_in.load(std::memory_order_relaxed);
    uint8_t* next = advance(in, p.rx_buf, p.rx_size);
    if (next != p.rx_out.load(std::memory_order_acquire)) {
      *in = byte;
      p.rx_in.store(next, std::memory_order_release);
      // Counted after the position is published, so a byte that peek finds counted is already
      // stored.
      p.rx_count.fetch_add(1, std::memory_order_acq_rel);
    }  // ring full: the new byte is lost, the stored ones stay
  } while (inportb(base + kLsr) & 0x01);
  ReceiveNotify& n = notify_of(p);
  // Called once per batch, not per byte. Loading the routine before its context means that a newly
  // seen routine comes with the context stored ahead of it.
  if (ComReceiveNotify notify = n.notify.load(std::memory_order_acquire))
    notify(n.context.load(std::memory_order_acquire));
}

// The transmitter: as many queued bytes as it takes; off when none are left.
void transmit(ComPort& p, uint16_t base) {
  for (;;) {
    uint8_t* out = p.tx_out.load(std::memory_order_relaxed);
    // Bit 0x20 says the transmitter can take another byte. If it cannot while bytes remain, the
    // interrupt stays enabled and the next empty transmitter resumes here.
    if (!(inportb(base + kLsr) & 0x20) || out == p.tx_in.load(std::memory_order_acquire)) break;
    outportb(base + kRbr, *out);
    // The slot is released only after its byte has gone out, so queue cannot overwrite a byte
    // still to be sent.
    p.tx_out.store(advance(out, p.tx_buf, p.tx_size), std::memory_order_release);
    p.tx_count.fetch_sub(1, std::memory_order_acq_rel);
  }
  if (p.tx_out.load(std::memory_order_relaxed) == p.tx_in.load(std::memory_order_acquire))
    outportb(base + kIer, uint8_t(inportb(base + kIer) & ~kIerTx));
}

// Loops until the UART reports nothing pending. The PC's interrupt controller reacts to a rising
// edge, so leaving with a cause still active would hold the line up and no further interrupt would
// arrive.
void service(ComPort& p, const Form& form) {
  const uint16_t base = p.base.load(std::memory_order_acquire);
  bool serviced = false;
  for (;;) {
    const uint8_t id = inportb(base + kIir);
    if (id & 0x01) break;  // nothing (more) pending
    serviced = true;
    // Bits 1 and 2 name the cause: 0x04 gives 2, and the FIFO time-out 0x0C also gives 2 because
    // bit 3 is masked off. Each case reads or writes the register that clears its cause.
    switch ((id >> 1) & 0x03) {
      case 3: inportb(base + kLsr); break;  // line status
      case 2: receive(p, base); break;      // data (also FIFO time-out)
      case 1: transmit(p, base); break;     // transmitter empty
      default: inportb(base + kMsr); break; // modem status
    }
  }
  if (serviced || !form.chains)
    outportb(kPicCommand, uint8_t(p.eoi));
  else
    pc_chain(p.old_vector);  // not ours: the owner acknowledges it
}

// Stores one byte without touching the UART. In an empty 4-byte ring three bytes are accepted; for
// the fourth, the next position equals tx_out and 0 is returned.
uint8_t queue(ComPort* p, uint8_t byte) {
  if (!p) return 0;
  uint8_t* in = p->tx_in.load(std::memory_order_relaxed);
  uint8_t* next = advance(in, p->tx_buf, p->tx_size);
  if (next == p->tx_out.load(std::memory_order_acquire)) return 0;
  *in = byte;
  // Counted before the position is published, the reverse of receive: once tx_in moves, the
  // service routine may send the byte and subtract it, which would otherwise take the count below
  // zero.
  p->tx_count.fetch_add(1, std::memory_order_acq_rel);
  p->tx_in.store(next, std::memory_order_release);
  return 1;
}

// Sends nothing itself: enabling this interrupt while the transmitter is empty makes the UART
// raise it at once, and transmit takes the first byte. The receive enable bit is kept, so 0x01
// becomes 0x03.
void start_transmit(ComPort* p) {
  if (!p) return;
  // The service routine's test-empty-then-clear must not fall between our
  // read and write of the enable register, or a queued byte would wait with
  // the transmitter interrupt off.
  const uint16_t base = p->base.load(std::memory_order_relaxed);
  const uint16_t flags = int_save_disable();
  outportb(base + kIer, uint8_t(inportb(base + kIer) | kIerTx));
  int_restore(flags);
}

// A full ring returns before the transmitter is started, so one filled by queue alone needs
// start_transmit to drain.
uint8_t put(ComPort* p, uint8_t byte) {
  if (!queue(p, byte)) return 0;
  start_transmit(p);
  return 1;
}

int16_t get(ComPort* p) {
  if (!p) return -1;
  uint8_t* out = p->rx_out.load(std::memory_order_relaxed);
  if (out == p->rx_in.load(std::memory_order_acquire)) return -1;
  const uint8_t byte = *out;
  // Published after the byte is read; receive sees the slot as free only then and cannot overwrite
  // it too early.
  p->rx_out.store(advance(out, p->rx_buf, p->rx_size), std::memory_order_release);
  p->rx_count.fetch_sub(1, std::memory_order_acq_rel);
  return byte;
}

// For the reader's side only, since it relies on rx_out standing still. With 8 slots, rx_out at
// offset 6 and n = 3, offset 9 wraps to 1; one subtraction is enough because n is below the count,
// which is below the ring size.
int16_t peek(ComPort* p, int16_t n) {
  if (!p || n < 0 || n >= p->rx_count.load(std::memory_order_acquire)) return -1;
  uint8_t* pos = p->rx_out.load(std::memory_order_relaxed) + n;
  if (pos >= p->rx_buf + p->rx_size) pos -= p->rx_size;
  return *pos;
}

int16_t rx_count(ComPort* p) { return p ? p->rx_count.load() : 0; }
int16_t tx_count(ComPort* p) { return p ? p->tx_count.load() : 0; }
int16_t tx_free(ComPort* p) { return p ? int16_t(p->tx_size - p->tx_count.load()) : 0; }

// Flushing races the service routine unless it is kept out meanwhile.
void flush(std::atomic<uint8_t*>& in, std::atomic<uint8_t*>& out,
           std::atomic<int16_t>& count, uint8_t* start) {
  const uint16_t flags = int_save_disable();
  in.store(start);
  out.store(start);
  count.store(0);
  int_restore(flags);
}
void flush_rx(ComPort* p) {
  if (p) flush(p->rx_in, p->rx_out, p->rx_count, p->rx_buf);
}
// The transmitter interrupt may still be enabled afterwards; the next one finds the ring empty and
// transmit turns it off.
void flush_tx(ComPort* p) {
  if (p) flush(p->tx_in, p->tx_out, p->tx_count, p->tx_buf);
}

// A refused byte is skipped and the next one still tried, so when the service routine frees a slot
// meanwhile, the gap falls in the middle of the text.
void put_string(ComPort* p, const char* text) {
  if (!text) return;
  for (; *text; ++text) put(p, uint8_t(*text));
}

// Works from the stored copy, so the word length and parity survive: 0x03 becomes 0x43 and then
// 0x03 again.
void line_bit(ComPort* p, bool on) {
  if (!p) return;
  p->lcr = on ? uint8_t(p->lcr | kLcrBreak) : uint8_t(p->lcr & ~kLcrBreak);
  outportb(p->base.load() + kLcr, p->lcr);
}
// Also uses the stored copy, keeping RTS and OUT2: 0x0A becomes 0x0B, and interrupts keep coming
// with DTR on or off.
void dtr_bit(ComPort* p, bool on) {
  if (!p) return;
  p->mcr = on ? uint8_t(p->mcr | kMcrDtr) : uint8_t(p->mcr & ~kMcrDtr);
  outportb(p->base.load() + kMcr, p->mcr);
}

// Back to the all-zero record of program start.
void forget(ComPort& p) {
  p.pic_unmasked = p.lcr = p.mcr = 0;
  p.rx_count.store(0);
  p.tx_count.store(0);
  p.vector = p.irq_mask = p.eoi = 0;
  p.base.store(0);
  p.rx_buf = p.tx_buf = nullptr;
  p.rx_size = p.tx_size = 0;
  p.rx_in.store(nullptr);
  p.rx_out.store(nullptr);
  p.tx_in.store(nullptr);
  p.tx_out.store(nullptr);
  p.old_vector = p.isr = nullptr;
}

}  // namespace

// ---- port-numbered driver -------------------------------------------------

int16_t com_open(int16_t port, int16_t baud, int16_t data_bits, int16_t stop_bits,
                 int16_t parity, uint8_t* rx_buf, uint16_t rx_size, uint8_t* tx_buf,
                 uint16_t tx_size) {
  const int16_t number = (port >= 1 && port <= 4) ? port : 1;
  ComPort& p = com_ports[number - 1];
  // Tested before any register or field changes, so a refused open leaves the running port
  // undisturbed.
  if (kNumbered.refuses_open_port && p.base.load(std::memory_order_acquire)) return -1;
  open_port(p, number, kPorts[number - 1], kNumbered, baud, data_bits, stop_bits, parity,
            rx_buf, rx_size, tx_buf, tx_size);
  return number;
}

int16_t com_close(int16_t port) {
  ComPort* p = open_numbered(port);
  return p ? close_port(*p, kNumbered) : -1;
}

uint8_t com_put(int16_t port, uint8_t byte) { return put(open_numbered(port), byte); }
uint8_t com_queue(int16_t port, uint8_t byte) { return queue(open_numbered(port), byte); }
void com_start_transmit(int16_t port) { start_transmit(open_numbered(port)); }
int16_t com_get(int16_t port) { return get(open_numbered(port)); }
int16_t com_rx_count(int16_t port) { return rx_count(open_numbered(port)); }
int16_t com_tx_count(int16_t port) { return tx_count(open_numbered(port)); }
int16_t com_peek(int16_t port, int16_t n) { return peek(open_numbered(port), n); }
int16_t com_tx_free(int16_t port) { return tx_free(open_numbered(port)); }
// Looked up without the open test. That works on a closed port because flushing only resets
// positions and the count and does not access the ring's storage.
void com_flush_tx(int16_t port) { flush_tx(numbered(port)); }
void com_flush_rx(int16_t port) { flush_rx(numbered(port)); }
void com_put_string(int16_t port, const char* text) { put_string(open_numbered(port), text); }
void com_break_on(int16_t port) { line_bit(open_numbered(port), true); }
void com_break_off(int16_t port) { line_bit(open_numbered(port), false); }
void com_dtr_on(int16_t port) { dtr_bit(open_numbered(port), true); }
void com_dtr_off(int16_t port) { dtr_bit(open_numbered(port), false); }

void com_service(int16_t port) {
  if (ComPort* p = open_numbered(port)) service(*p, kNumbered);
}
void com_isr1() { com_service(1); }
void com_isr2() { com_service(2); }
void com_isr3() { com_service(3); }
void com_isr4() { com_service(4); }

// ---- single-port driver ---------------------------------------------------

void com_open(int16_t port, int16_t baud, int16_t data_bits, int16_t stop_bits,
              int16_t parity) {
  PortRow row = kPorts[port == 2 ? 1 : 0];
  // The row is copied so that its entry can be replaced: com_isr1 and com_isr2 serve com_ports,
  // not com_single.
  row.isr = com_isr;
  open_port(com_single, port == 2 ? 2 : 1, row, kSingle, baud, data_bits, stop_bits, parity,
            com_fixed_rings.rx, COM_FIXED_RING, com_fixed_rings.tx, COM_FIXED_RING);
}

void com_close() {
  if (ComPort* p = open_single()) close_port(*p, kSingle);
}

uint8_t com_put(uint8_t byte) { return put(open_single(), byte); }
uint8_t com_queue(uint8_t byte) { return queue(open_single(), byte); }
void com_start_transmit() { start_transmit(open_single()); }
int16_t com_get() { return get(open_single()); }
int16_t com_rx_count() { return rx_count(open_single()); }
int16_t com_tx_count() { return tx_count(open_single()); }
int16_t com_peek(int16_t n) { return peek(open_single(), n); }
int16_t com_tx_free() { return tx_free(open_single()); }
void com_flush_tx() { flush_tx(open_single()); }
void com_flush_rx() { flush_rx(open_single()); }
void com_put_string(const char* text) { put_string(open_single(), text); }
void com_break_on() { line_bit(open_single(), true); }
void com_break_off() { line_bit(open_single(), false); }
void com_dtr_on() { dtr_bit(open_single(), true); }
void com_dtr_off() { dtr_bit(open_single(), false); }

void com_isr() {
  if (ComPort* p = open_single()) service(*p, kSingle);
}

// ---- both forms -----------------------------------------------------------

void com_set_receive_notify(int16_t port, ComReceiveNotify notify, void* context) {
  // No open test here, so the routine can be in place before the port's first interrupt.
  if (ComPort* p = numbered(port)) set_notify(notify_of(*p), notify, context);
}
void com_set_receive_notify(ComReceiveNotify notify, void* context) {
  set_notify(notify_of(com_single), notify, context);
}

void com_reset() {
  // Notifications go first, then the records, so no routine or context outlives the port state it
  // was set for.
  for (ReceiveNotify& n : receive_notify) set_notify(n, nullptr, nullptr);
  for (ComPort& p : com_ports) forget(p);
  forget(com_single);
  com_fixed_rings = ComFixedRings{};
}
