// The timer thread raising IRQ 0 at the BIOS rate, the BIOS tick count and
// the BIOS serial service (interrupt 0x14, function 0).
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <mutex>

#include "platform/pc.h"
#include "platform/pc_hw.h"

namespace {

std::atomic<uint32_t> bios_ticks{0};

constexpr long kNsPerSecond = 1'000'000'000L;
// One period of IRQ 0, rounded to the nanosecond.
constexpr long kTickNs = long(double(PC_TIMER_DIVISOR) * kNsPerSecond / PC_TIMER_CLOCK_HZ + 0.5);
// The tick work needs little stack: the decoders and callbacks it runs keep
// their records in the caller's storage.
constexpr size_t kTimerStack = 64 * 1024;

void advance(timespec& t, long ns) {
  t.tv_nsec += ns;
  while (t.tv_nsec >= kNsPerSecond) {
    t.tv_nsec -= kNsPerSecond;
    ++t.tv_sec;
  }
}

long ns_between(const timespec& a, const timespec& b) {
  return (b.tv_sec - a.tv_sec) * kNsPerSecond + (b.tv_nsec - a.tv_nsec);
}

// Sleeps to absolute times on the monotonic clock: one system call per tick
// and no lock, so an idle program pays only the wake-up itself. Stopping
// takes effect at the next tick (at most one period).
class TimerThread {
 public:
  ~TimerThread() { stop(); }
  void start() {
    std::lock_guard<std::mutex> g(control_);
    if (running_) return;
    stop_.store(false, std::memory_order_relaxed);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kTimerStack);
    running_ = pthread_create(&thread_, &attr, &TimerThread::entry, this) == 0;
    pthread_attr_destroy(&attr);
  }
  void stop() {
    std::lock_guard<std::mutex> g(control_);
    if (!running_) return;
    stop_.store(true, std::memory_order_release);
    pthread_join(thread_, nullptr);
    running_ = false;
  }

 private:
  static void* entry(void* self) {
    static_cast<TimerThread*>(self)->run();
    return nullptr;
  }
  void run() {
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    advance(next, kTickNs);
    for (;;) {
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) != 0) {
      }
      if (stop_.load(std::memory_order_acquire)) return;
      pc_timer_fire();
      advance(next, kTickNs);
      // After a long stall, go on from now rather than firing a burst.
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      if (ns_between(next, now) > 10 * kTickNs) {
        next = now;
        advance(next, kTickNs);
      }
    }
  }

  std::mutex control_;  // start/stop
  std::atomic<bool> stop_{false};
  bool running_ = false;
  pthread_t thread_{};
};

TimerThread timer;

// Parameter byte of function 0, bits 7-5: baud rate divisors.
// | 110 | 150 | 300 | 600 | 1200 | 2400 | 4800 | 9600 |
constexpr uint16_t kBiosDivisor[8] = {1047, 768, 384, 192, 96, 48, 24, 12};
// Bits 4-3: parity as line control bits. | none | odd | none | even |
constexpr uint8_t kBiosParity[4] = {0x00, 0x08, 0x00, 0x18};
constexpr uint16_t kComBase[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

}  // namespace

namespace pcx {
void bios_reset() { bios_ticks.store(0); }
void bios_timer_tick() { bios_ticks.fetch_add(1); }
}  // namespace pcx

void pc_timer_start() { timer.start(); }
void pc_timer_stop() { timer.stop(); }
uint32_t pc_bios_ticks() { return bios_ticks.load(); }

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
