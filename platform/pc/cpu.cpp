// The processor side of the emulated PC: the interrupt flag mapped onto the
// foreground and interrupt locks, taking interrupts, the vector table, port
// input/output, idling and reset.
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/pc/line.h"
#include "platform/pc/pc.h"
#include "platform/pc/pc_hw.h"

namespace {

std::mutex foreground_lock;  // held by a critical section and by interrupt 8
std::mutex interrupt_lock;   // held while "interrupts are disabled"

// Per execution context (thread) processor state.
struct Cpu {
  // This thread holds the hardware lock for the serial service it runs.
  bool service_holds_hw = false;
  bool if_on = true;        // interrupt flag
  int foreground_held = 0;  // how often this thread holds foreground_lock
  bool cli_took_fg = false; // the disable in force took foreground_lock
  int in_timer = 0;         // interrupt 8 activations on this thread
  uint32_t ticks_passed = 0;  // what the innermost interrupt 8 stands for
  uint64_t idle_seen = 0;     // interrupts_taken when pc_idle last returned
};
thread_local Cpu cpu;

std::atomic<pc_vector> vectors[256];
std::atomic<void (*)()> idle_hook{nullptr};
std::atomic<uint64_t> interrupts_taken{0};
std::atomic<int> idlers{0};
// Longest a pc_idle sleeps without an interrupt: one tick period.
constexpr auto kIdleMost = std::chrono::microseconds(54925);
std::mutex idle_mutex;
std::condition_variable idle_cv;
// The thread that reads the lines (pc_lines_claim) or watches a descriptor
// (pc_wait_watch) idles in a wait on them and on this eventfd instead of
// the condition variable.
std::atomic<int> server_wake{-1};
std::atomic<bool> server_idle{false};

// Marks a port access, interrupt taking or line batch on this thread; when
// the outermost one ends, the lines it queued bytes on send them (once a
// burst, not once a byte).
thread_local int port_depth = 0;
struct PortScope {
  PortScope() { ++port_depth; }
  ~PortScope() {
    if (--port_depth == 0) pcx::uart_send_queued();
  }
  PortScope(const PortScope&) = delete;
  PortScope& operator=(const PortScope&) = delete;
};

void hold_foreground() {
  foreground_lock.lock();
  ++cpu.foreground_held;
}
void drop_foreground() {
  --cpu.foreground_held;
  foreground_lock.unlock();
}

void disable() {
  if (!cpu.if_on) return;
  // Lock order: foreground, then interrupt. The timer context already holds
  // the foreground lock.
  if (cpu.foreground_held == 0) {
    hold_foreground();
    cpu.cli_took_fg = true;
  }
  interrupt_lock.lock();
  cpu.if_on = false;
}

// The serial service lets the hardware lock go before interrupts are
// enabled: it is never held while the interrupt lock is taken.
void service_drop_hw() {
  if (!cpu.service_holds_hw) return;
  cpu.service_holds_hw = false;
  pcx::hw_lock().unlock();
}

// Sets the interrupt flag without taking pending interrupts.
void enable_quiet() {
  if (cpu.if_on) return;
  service_drop_hw();
  cpu.if_on = true;
  interrupt_lock.unlock();
  if (cpu.cli_took_fg) {
    cpu.cli_took_fg = false;
    drop_foreground();
  }
}

void note_interrupt() {
  interrupts_taken.fetch_add(1);
  if (server_idle.load()) {
    const uint64_t one = 1;
    if (write(server_wake.load(), &one, sizeof one) < 0) {
      // already signalled
    }
  }
  if (idlers.load() == 0) return;
  // Through the mutex: an idler between its test and its sleep still wakes.
  { std::lock_guard<std::mutex> g(idle_mutex); }
  idle_cv.notify_all();
}

// Takes IRQ `irq` on this thread (interrupts enabled). `raise` first latches
// a request (timer pulse). Returns true when the handler ran.
bool deliver(int irq, bool raise) {
  const bool timer = irq == 0;
  bool took_fg = false;
  if (timer && cpu.foreground_held == 0) {
    hold_foreground();
    took_fg = true;
  }
  interrupt_lock.lock();
  cpu.if_on = false;
  // On the thread that reads the lines, the serial service runs holding
  // the hardware lock throughout, so its register reads (two a received
  // byte) take no lock of their own. The interrupt is taken only where
  // that thread's loop lets it be; another thread's register access waits
  // for the service to end, as it would for one of its reads.
  if (!timer && !cpu.service_holds_hw && pcx::lines_claimed_here()) {
    pcx::hw_lock().lock();
    cpu.service_holds_hw = true;
  }
  const bool holds_hw = cpu.service_holds_hw;
  bool acked;
  {
    std::lock_guard<pcx::HwLock> g(pcx::hw_lock());
    if (raise) pcx::pic_request(irq);
    acked = pcx::pic_ack(irq);
  }
  if (acked) {
    const uint32_t outer_passed = cpu.ticks_passed;
    if (timer) {
      ++cpu.in_timer;
      cpu.ticks_passed = pcx::timer_take_passed();
    }
    dos_get_vector(uint8_t(0x08 + irq))();
    if (timer) {
      --cpu.in_timer;
      cpu.ticks_passed = outer_passed;
    }
  }
  if (holds_hw) service_drop_hw();
  enable_quiet();  // return from interrupt: the flags saved on entry
  if (took_fg) drop_foreground();
  if (acked) note_interrupt();
  return acked;
}

void iret_stub() {}
void bios_irq_default() { outportb(0x20, 0x20); }
void bios_timer() {
  pcx::bios_timer_tick();
  outportb(0x20, 0x20);
}

pc_vector startup_vector(uint8_t number) {
  if (number == 0x08) return bios_timer;
  if (number > 0x08 && number <= 0x0F) return bios_irq_default;
  return iret_stub;
}

}  // namespace

namespace pcx {

void take_pending() {
  PortScope scope;
  while (cpu.if_on) {
    int irq;
    {
      std::lock_guard<pcx::HwLock> g(hw_lock());
      irq = pic_pick();
    }
    if (irq < 0) return;
    deliver(irq, false);
  }
}

void vectors_reset() {
  for (auto& v : vectors) v.store(nullptr, std::memory_order_release);
  idle_hook.store(nullptr, std::memory_order_release);
}

}  // namespace pcx

uint16_t int_save_disable() {
  const uint16_t flags = uint16_t(0x0002 | (cpu.if_on ? PC_FLAG_IF : 0));
  disable();
  return flags;
}

void int_restore(uint16_t flags) {
  if (flags & PC_FLAG_IF)
    int_enable();
  else
    disable();
}

void int_enable() {
  if (cpu.if_on) return;
  enable_quiet();
  pcx::take_pending();
}

void int_disable() { disable(); }

bool int_enabled() { return cpu.if_on; }

pc_vector dos_get_vector(uint8_t number) {
  pc_vector v = vectors[number].load(std::memory_order_acquire);
  return v ? v : startup_vector(number);
}

void dos_set_vector(uint8_t number, pc_vector handler) {
  vectors[number].store(handler, std::memory_order_release);
}

void pc_chain(pc_vector handler) {
  // Flags pushed, then a far call: the handler starts with the caller's flag.
  const uint16_t flags = cpu.if_on ? PC_FLAG_IF : 0;
  if (handler) handler();
  int_restore(flags);
}

uint8_t inportb(uint16_t port) {
  PortScope scope;
  uint8_t v = 0xFF;
  if (pcx::Uart* u = pcx::uart_at(port)) {
    if (!cpu.service_holds_hw) pcx::line_ensure(u->com);  // a serviced port is open
    std::lock_guard<pcx::HwLock> g(pcx::hw_lock());
    v = pcx::uart_read(*u, port - u->base);
  } else if (port == 0x20 || port == 0x21) {
    std::lock_guard<pcx::HwLock> g(pcx::hw_lock());
    v = pcx::pic_read(port);
  }
  pcx::take_pending();
  return v;
}

void outportb(uint16_t port, uint8_t value) {
  PortScope scope;
  if (pcx::Uart* u = pcx::uart_at(port)) {
    if (!cpu.service_holds_hw) pcx::line_ensure(u->com);
    std::lock_guard<pcx::HwLock> g(pcx::hw_lock());
    pcx::uart_write(*u, port - u->base, value);
  } else if (port == 0x20 || port == 0x21) {
    std::lock_guard<pcx::HwLock> g(pcx::hw_lock());
    pcx::pic_write(port, value);
  }
  pcx::take_pending();
}

bool pcx::raise_timer() {
  if (!cpu.if_on) {
    std::lock_guard<pcx::HwLock> g(pcx::hw_lock());
    pcx::pic_request(0);
    return false;
  }
  const bool ran = deliver(0, true);
  pcx::take_pending();
  return ran;
}

bool pc_in_timer_interrupt() { return cpu.in_timer > 0; }
uint32_t pc_timer_ticks_passed() { return cpu.in_timer > 0 ? cpu.ticks_passed : 0; }

void pc_line_batch_begin() { ++port_depth; }
void pc_line_batch_end() {
  if (--port_depth == 0) pcx::uart_send_queued();
}

void pc_idle() {
  if (auto hook = idle_hook.load(std::memory_order_acquire)) {
    hook();
    return;
  }
  if (pcx::lines_claimed_here() || pc_wait_watched().fd >= 0) {
    int fd = server_wake.load();
    if (fd < 0) {
      fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
      server_wake.store(fd);
    }
    server_idle.store(true);
    if (interrupts_taken.load() == cpu.idle_seen)
      pc_wait(&fd, 1, int(std::chrono::duration_cast<std::chrono::milliseconds>(kIdleMost).count()));
    server_idle.store(false);
    uint64_t n;
    if (read(fd, &n, sizeof n) < 0) {
      // nothing was signalled
    }
  } else {
    idlers.fetch_add(1);
    std::unique_lock<std::mutex> lk(idle_mutex);
    idle_cv.wait_for(lk, kIdleMost, [] { return interrupts_taken.load() != cpu.idle_seen; });
    idlers.fetch_sub(1);
  }
  cpu.idle_seen = interrupts_taken.load();
}

void pc_set_idle_hook(void (*hook)()) { idle_hook.store(hook, std::memory_order_release); }

void pc_reset() {
  pc_timer_stop();
  pcx::timer_reset();
  pcx::lines_close_all_unconnected();
  pc_set_serial_dir(nullptr);
  pcx::vectors_reset();
  pcx::bios_reset();
  std::lock_guard<pcx::HwLock> g(pcx::hw_lock());
  pcx::pic_reset();
  for (int com = 1; com <= pcx::kComPorts; ++com) pcx::uart_reset(pcx::uart(com));
}
