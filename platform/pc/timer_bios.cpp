// The timer: ticks counted on a monotonic clock, IRQ 0 raised only when
// something is due; the BIOS tick count and the BIOS serial service
// (interrupt 0x14, function 0).
#include <pthread.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/pc/pc.h"
#include "platform/pc/pc_hw.h"

namespace {

std::atomic<uint32_t> bios_ticks{0};

__extension__ using Wide = unsigned __int128;
constexpr uint64_t kNsPerSecond = 1'000'000'000;
// One tick period is kPeriodNs / PC_TIMER_CLOCK_HZ nanoseconds.
constexpr Wide kPeriodNs = Wide(PC_TIMER_DIVISOR) * kNsPerSecond;

// The clock's own tick count at `ns`: tick k falls at moment_of(k).
uint64_t ticks_at(uint64_t ns) { return uint64_t(Wide(ns) * PC_TIMER_CLOCK_HZ / kPeriodNs); }
uint64_t moment_of(uint64_t tick) {
  return uint64_t((Wide(tick) * kPeriodNs + PC_TIMER_CLOCK_HZ - 1) / PC_TIMER_CLOCK_HZ);
}

uint64_t system_ns() {
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

// The tick work needs little stack: the decoders and callbacks it runs keep
// their records in the caller's storage.
constexpr size_t kTimerStack = 64 * 1024;

// Everything under `lock`. The tick count is `earlier` plus, while running,
// the clock's ticks since `origin`.
struct Timer {
  std::mutex lock;
  std::condition_variable wake;  // a due tick came earlier, or stop
  PcHandClock* hand = nullptr;   // null: the system's clock
  bool running = false;
  uint64_t origin = 0;   // the clock's tick count at start
  uint32_t earlier = 0;  // ticks of earlier runs and of pc_timer_fire
  bool due_set = false;
  uint32_t due = 0;
  bool thread_stop = false;
  bool elsewhere = false;  // the claiming thread takes the due ticks (timer_fd)
  int fd = -1;             // that thread's timerfd, made at the first claim
  std::atomic<uint32_t> last_taken{0};  // count at the last interrupt 8

  uint64_t clock_ns() const { return hand ? hand->now_ns() : system_ns(); }
  uint32_t ticks() const {
    return running ? uint32_t(earlier + (ticks_at(clock_ns()) - origin)) : earlier;
  }
  // True (and the request served) when the due tick has come.
  bool take_due() {
    if (!running || !due_set || int32_t(due - ticks()) > 0) return false;
    due_set = false;
    return true;
  }
  // The clock's moment of the due tick.
  uint64_t due_ns() const {
    const uint64_t now = clock_ns();
    return moment_of(ticks_at(now) + uint64_t(int64_t(int32_t(due - ticks()))));
  }
  // Arms (or disarms) the claiming thread's timerfd for the due tick.
  void arm() {
    if (fd < 0) return;
    itimerspec at{};
    if (elsewhere && running && due_set && !hand) {
      const uint64_t ns = due_ns();
      at.it_value = {time_t(ns / kNsPerSecond), long(ns % kNsPerSecond)};
      if (ns == 0) at.it_value.tv_nsec = 1;  // zero would disarm
    }
    timerfd_settime(fd, TFD_TIMER_ABSTIME, &at, nullptr);
  }
};
Timer timer;

void* timer_thread(void*) {
  std::unique_lock<std::mutex> lk(timer.lock);
  while (!timer.thread_stop) {
    if (timer.elsewhere) {
      timer.wake.wait(lk);  // the claiming thread takes the ticks meanwhile
    } else if (timer.take_due()) {
      lk.unlock();
      pcx::raise_timer();
      lk.lock();
    } else if (!timer.due_set) {
      timer.wake.wait(lk);  // nothing due: no wake-up until something is
    } else {
      const uint64_t now = system_ns();
      const uint64_t at = moment_of(ticks_at(now) + uint32_t(timer.due - timer.ticks()));
      timer.wake.wait_for(lk, std::chrono::nanoseconds(at - now));
    }
  }
  return nullptr;
}

// Start and stop, one at a time.
std::mutex control;
pthread_t thread{};
bool thread_running = false;

}  // namespace

namespace pcx {
void bios_reset() { bios_ticks.store(0); }
void bios_timer_tick() { bios_ticks.fetch_add(pc_timer_ticks_passed()); }

uint32_t timer_take_passed() {
  const uint32_t now = pc_timer_ticks();
  return now - timer.last_taken.exchange(now);
}

void timer_serve_elsewhere(bool on) {
  {
    std::lock_guard<std::mutex> g(timer.lock);
    if (on && timer.fd < 0) timer.fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    timer.elsewhere = on && timer.fd >= 0;
    timer.arm();
  }
  timer.wake.notify_one();
}

int timer_fd() {
  std::lock_guard<std::mutex> g(timer.lock);
  return timer.elsewhere ? timer.fd : -1;
}

void timer_fd_ready() {
  uint64_t expired;
  bool take;
  {
    std::lock_guard<std::mutex> g(timer.lock);
    if (read(timer.fd, &expired, sizeof expired) < 0) {
      // not expired (re-armed meanwhile)
    }
    take = timer.take_due();
    if (!take) timer.arm();  // early by the clock's rounding, or moved
  }
  if (take) raise_timer();
}

void timer_reset() {
  std::lock_guard<std::mutex> g(timer.lock);
  timer.hand = nullptr;
  timer.earlier = 0;
  timer.due_set = false;
  timer.arm();
  timer.last_taken.store(0);
}
}  // namespace pcx

void pc_timer_start() {
  std::lock_guard<std::mutex> c(control);
  std::lock_guard<std::mutex> g(timer.lock);
  if (timer.running) return;
  timer.running = true;
  timer.origin = ticks_at(timer.clock_ns());
  if (timer.hand) return;  // the clock's mover takes the interrupts
  timer.thread_stop = false;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kTimerStack);
  thread_running = pthread_create(&thread, &attr, timer_thread, nullptr) == 0;
  pthread_attr_destroy(&attr);
}

void pc_timer_stop() {
  std::lock_guard<std::mutex> c(control);
  {
    std::lock_guard<std::mutex> g(timer.lock);
    if (!timer.running) return;
    timer.earlier = timer.ticks();
    timer.running = false;
    timer.due_set = false;
    timer.arm();
    timer.thread_stop = true;
  }
  timer.wake.notify_one();
  if (thread_running) pthread_join(thread, nullptr);
  thread_running = false;
}

bool pc_timer_fire() {
  {
    std::lock_guard<std::mutex> g(timer.lock);
    ++timer.earlier;
  }
  return pcx::raise_timer();
}

uint32_t pc_timer_ticks() {
  std::lock_guard<std::mutex> g(timer.lock);
  return timer.ticks();
}

void pc_timer_due(uint32_t tick) {
  {
    std::lock_guard<std::mutex> g(timer.lock);
    if (!timer.running || (timer.due_set && int32_t(tick - timer.due) >= 0)) return;
    timer.due = tick;
    timer.due_set = true;
    if (timer.hand) return;  // taken when the clock is next moved
    if (timer.elsewhere) {
      timer.arm();
      return;
    }
  }
  timer.wake.notify_one();
}

void pc_timer_raise() {
  {
    std::lock_guard<std::mutex> g(timer.lock);
    if (!timer.running) return;
  }
  pcx::raise_timer();
}

uint32_t pc_bios_ticks() { return bios_ticks.load(); }

uint64_t PcHandClock::now_ns() const { return ns_.load(); }

void PcHandClock::advance_ns(uint64_t ns) {
  bool take;
  {
    std::lock_guard<std::mutex> g(timer.lock);
    ns_.fetch_add(ns);
    take = timer.hand == this && timer.take_due();
  }
  if (take) pcx::raise_timer();
}

void PcHandClock::advance_ticks(uint32_t ticks) {
  uint64_t step;
  {
    std::lock_guard<std::mutex> g(timer.lock);
    const uint64_t now = ns_.load();
    step = moment_of(ticks_at(now) + ticks) - now;
  }
  advance_ns(step);
}

void pc_timer_use_clock(PcHandClock* clock) {
  std::lock_guard<std::mutex> g(timer.lock);
  if (!timer.running) timer.hand = clock;
}

namespace {

// Parameter byte of function 0, bits 7-5: baud rate divisors.
// | 110 | 150 | 300 | 600 | 1200 | 2400 | 4800 | 9600 |
constexpr uint16_t kBiosDivisor[8] = {1047, 768, 384, 192, 96, 48, 24, 12};
// Bits 4-3: parity as line control bits. | none | odd | none | even |
constexpr uint8_t kBiosParity[4] = {0x00, 0x08, 0x00, 0x18};
constexpr uint16_t kComBase[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

}  // namespace

uint16_t bios_serial_init(uint16_t port_index, uint8_t params) {
  if (port_index > 3) return 0xFFFF;
  const uint16_t base = kComBase[port_index];
  const uint16_t divisor = kBiosDivisor[params >> 5];
  outportb(base + 3, 0x80);
  outportb(base + 0, uint8_t(divisor & 0xFF));
  outportb(base + 1, uint8_t(divisor >> 8));
  outportb(base + 3, uint8_t((params & 0x07) | kBiosParity[(params >> 3) & 3]));
  return uint16_t(inportb(base + 5) << 8 | inportb(base + 6));
}
