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
// - interrupt 8 (timer) runs on the timer thread, or on the caller of
//   pc_timer_fire, holding the foreground lock for the whole interrupt and
//   the interrupt lock until the handler enables interrupts.
#pragma once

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

// Starts / stops the timer thread that raises IRQ 0 (interrupt 8) at the
// BIOS rate. Both are idempotent. pc_timer_stop waits for a running
// interrupt to end; do not call it from inside interrupt 8.
void pc_timer_start();
void pc_timer_stop();
// Raises IRQ 0 once and takes the interrupt on the calling thread at once.
// Returns true when interrupt 8 ran; false when IRQ 0 is masked, still in
// service, or the caller has interrupts disabled (the tick then stays
// pending in the controller and is taken when that clears).
bool pc_timer_fire();
// True on a thread while it runs interrupt 8 (the tick work's context).
bool pc_in_timer_interrupt();
// Ticks counted by the BIOS interrupt 8 routine since start or pc_reset.
uint32_t pc_bios_ticks();

// ---- idling ---------------------------------------------------------------

// Gives up the processor until the next interrupt or a short while (at most
// about a millisecond), like a halt instruction; never spins. With a hook
// installed it calls the hook instead (tests fire ticks from it, so waits
// run deterministically on one thread).
void pc_idle();
void pc_set_idle_hook(void (*hook)());

// ---- whole machine --------------------------------------------------------

// For tests: stops the timer, closes every line device and leaves all four
// COM ports unconnected (no device), puts the start-up vectors back, resets
// the interrupt controller (mask 0xB8: IRQ 3, 4, 5 and 7 masked, nothing in
// service or requested), the UART registers, the BIOS tick count, the
// idle hook and the serial directory (pc_set_serial_dir). Call it with no
// interrupt running.
void pc_reset();
