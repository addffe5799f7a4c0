// The emulated PC the drivers run on: the processor interrupt flag, the
// interrupt vector table, port input/output (8259 interrupt controller at
// 0x20/0x21, 8250 UARTs at the COM bases), the BIOS serial service and the
// timer interrupt 8.
//
// Execution contexts are threads (docs/architecture.md):
// - "interrupts disabled" is the interrupt lock; a foreground critical
//   section also holds the foreground lock, so it excludes the tick work;
// - a hardware interrupt is taken by the thread that makes it deliverable
//   while that thread has interrupts enabled (a line reader thread, a test
//   writing to an in-memory line, the foreground writing a UART register,
//   int_restore re-enabling interrupts), just as a processor takes it at
//   the next instruction; the handler runs holding the interrupt lock;
// - interrupt 8 (timer) runs on the timer thread (in the waits of the
//   thread that reads the lines, pc_lines_claim, while one does), on the
//   thread that raised it (pc_timer_raise, pc_timer_fire) or moved a hand
//   clock, holding the foreground lock for the whole interrupt and the
//   interrupt lock until the handler enables interrupts.
#pragma once

#include <atomic>
#include <cstdint>

// ---- processor interrupt flag ---------------------------------------------

// The interrupt-enable bit of the processor flags word.
inline constexpr uint16_t PC_FLAG_IF = 0x0200;

// Returns the flags as they were (PC_FLAG_IF set when interrupts were
// enabled) and disables interrupts. Nests: only the outermost call takes
// the locks.
uint16_t int_save_disable();
// Loads the interrupt flag from `flags` (a value of int_save_disable):
// enables interrupts only if they were enabled when those flags were saved.
// Interrupts that became pending meanwhile are taken here.
void int_restore(uint16_t flags);
void int_enable();   // sets the interrupt flag (takes pending interrupts)
void int_disable();  // clears the interrupt flag
// True while the calling context has interrupts enabled.
bool int_enabled();

// ---- interrupt vectors (DOS functions 0x35 and 0x25) ----------------------

using pc_vector = void (*)();

// The routine in vector `number`. Never null: unset vectors hold a routine
// that returns at once; the IRQ vectors 0x08..0x0F hold the BIOS ones,
// which acknowledge the interrupt controller (0x08 also counts BIOS ticks).
pc_vector dos_get_vector(uint8_t number);
// Puts `handler` into vector `number`; null puts the start-up routine back.
void dos_set_vector(uint8_t number, pc_vector handler);
// Calls `handler` as an interrupt would: the processor flags are saved
// first and restored when it returns (a chained handler that enables
// interrupts does not leave them enabled for the caller).
void pc_chain(pc_vector handler);

// ---- port input and output ------------------------------------------------

// Ports modelled: 0x20 (8259 command: 0x20 non-specific EOI, 0x60+n specific
// EOI for IRQ n, 0x0A/0x0B select IRR/ISR for the next read of 0x20),
// 0x21 (8259 mask register) and the 8250 registers at 0x3F8, 0x2F8, 0x3E8,
// 0x2E8 (+0..+7). Other ports read 0xFF and ignore writes.
// The first access to a COM port's registers opens its line device
// (line.h).
uint8_t inportb(uint16_t port);
void outportb(uint16_t port, uint8_t value);
// Bytes the UARTs hand to their lines on this thread between
// pc_line_batch_begin and the matching pc_line_batch_end leave for the line
// together at the end (one write for a frame); nothing else waits: the
// bytes are queued and the transmitter interrupt served as they come.
// Nest freely.
void pc_line_batch_begin();
void pc_line_batch_end();

// ---- BIOS serial service (interrupt 0x14, function 0) ---------------------

// Initialises serial port `port_index` (0 = COM1 .. 3 = COM4) from the
// parameter byte: bits 7-5 baud (110,150,300,600,1200,2400,4800,9600),
// bits 4-3 parity (x0 none, 01 odd, 11 even), bit 2 two stop bits,
// bits 1-0 word length (10 = 7, 11 = 8 data bits). Returns the line status
// in the high byte and the modem status in the low byte; 0xFFFF for an
// index outside 0..3 (nothing done).
uint16_t bios_serial_init(uint16_t port_index, uint8_t params);

// ---- timer interrupt 8 ----------------------------------------------------

// BIOS rate: 1193182 / 65536 ticks per second (about 18.2065).
inline constexpr uint32_t PC_TIMER_CLOCK_HZ = 1193182;
inline constexpr uint32_t PC_TIMER_DIVISOR = 65536;

// The timer counts ticks on a monotonic clock but raises IRQ 0 only when
// something is due (pc_timer_due) or asked for at once (pc_timer_raise):
// one interrupt 8 then stands for every tick that passed since the one
// before (pc_timer_ticks_passed), and its handlers move their counters by
// that many, with the results a tick each would have had. With nothing due
// the timer does not wake at all.

// Starts / stops counting ticks on the clock (pc_timer_use_clock). On the
// system's monotonic clock a thread sleeps until the next due tick, except
// while a thread reads the lines (pc_lines_claim): that thread's waits then
// take the due ticks (a timerfd beside the lines) and the timer's thread
// sleeps; on a hand clock the thread that moves the clock takes the
// interrupts. Both are
// idempotent. pc_timer_stop waits for a running interrupt to end; do not
// call it from inside interrupt 8.
void pc_timer_start();
void pc_timer_stop();
// One tick passes (pc_timer_ticks goes up by one) and IRQ 0 is raised and
// taken on the calling thread at once. Returns true when interrupt 8 ran;
// false when IRQ 0 is masked, still in service, or the caller has
// interrupts disabled (the tick then stays pending in the controller and is
// taken when that clears). For tests that drive the tick by hand.
bool pc_timer_fire();
// Ticks since start or pc_reset: one for each pc_timer_fire, and those of
// the clock while the timer runs. Wraps at 2^32.
uint32_t pc_timer_ticks();
// Asks for interrupt 8 once pc_timer_ticks() reaches `tick` (compared
// modulo 2^32, so `tick` lies at most 2^31 ticks ahead). The earliest of
// the requests not yet served counts; the interrupt that serves it serves
// them all, so a handler that still needs a later tick asks again.
// Nothing happens while the timer is stopped.
void pc_timer_due(uint32_t tick);
// While the timer runs: raises IRQ 0 without a tick passing, for work of
// interrupt 8 that is due now rather than at the next tick. It is taken on
// the calling thread as soon as that thread has interrupts enabled (so
// from inside another interrupt, when that one has returned). Nothing while
// the timer is stopped, so tests that drive the tick by hand see every
// interrupt 8 they fire and no other.
void pc_timer_raise();
// Inside interrupt 8: the ticks this interrupt stands for, those counted
// since the previous interrupt 8 was taken (so 0 for one raised by
// pc_timer_raise right after another). 0 outside interrupt 8.
uint32_t pc_timer_ticks_passed();
// True on a thread while it runs interrupt 8 (the tick work's context).
bool pc_in_timer_interrupt();
// Ticks counted by the BIOS interrupt 8 routine since start or pc_reset
// (each interrupt that reaches it counts the ticks it stands for).
uint32_t pc_bios_ticks();

// A monotonic clock moved by hand, for tests of the timer: installed with
// pc_timer_use_clock, the running timer has no thread, and moving the
// clock takes, on the moving thread, the one interrupt 8 that came due
// meanwhile (for all the ticks that passed). Starts at 0.
class PcHandClock {
 public:
  uint64_t now_ns() const;
  void advance_ns(uint64_t ns);
  // On to the moment the timer counts its `ticks`-th tick from now.
  void advance_ticks(uint32_t ticks);

 private:
  std::atomic<uint64_t> ns_{0};
};
// The clock the timer counts on: `clock`, or null for the system's
// monotonic clock. Call with the timer stopped; pc_reset puts the system's
// back.
void pc_timer_use_clock(PcHandClock* clock);

// ---- idling ---------------------------------------------------------------

// Gives up the processor until an interrupt is taken (on any thread) that
// this thread has not seen return from an earlier pc_idle, like a halt
// instruction, but for at most a tick period; never spins. An interrupt
// taken between a caller's last test and its pc_idle so ends it at once. With a hook
// installed it calls the hook instead (tests fire ticks from it, so waits
// run deterministically on one thread). On a thread that reads the lines or
// watches a descriptor (line.h) it waits as pc_wait does.
void pc_idle();
void pc_set_idle_hook(void (*hook)());

// ---- whole machine --------------------------------------------------------

// For tests: stops the timer, closes every line device and leaves all four
// COM ports unconnected (no device), puts the start-up vectors back, resets
// the interrupt controller (mask 0xB8: IRQ 3, 4, 5 and 7 masked, nothing in
// service or requested), the UART registers, the BIOS tick count, the
// idle hook, the serial directory (pc_set_serial_dir), the tick count, the
// due requests and the timer's clock (the system's again). Call it with no
// interrupt running.
void pc_reset();
