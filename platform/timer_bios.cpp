// The timer thread raising IRQ 0 at the BIOS rate, the BIOS tick count and
// the BIOS serial service (interrupt 0x14, function 0).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/pc.h"
#include "platform/pc_hw.h"

namespace {

std::atomic<uint32_t> bios_ticks{0};

class TimerThread {
 public:
  ~TimerThread() { stop(); }
  void start() {
    std::lock_guard<std::mutex> g(control_);
    if (thread_.joinable()) return;
    stop_ = false;
    thread_ = std::thread(&TimerThread::run, this);
  }
  void stop() {
    std::lock_guard<std::mutex> g(control_);
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> s(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  void run() {
    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<clock::duration>(
        std::chrono::duration<double>(double(PC_TIMER_DIVISOR) / PC_TIMER_CLOCK_HZ));
    auto next = clock::now() + period;
    std::unique_lock<std::mutex> lk(mutex_);
    while (!cv_.wait_until(lk, next, [&] { return stop_; })) {
      lk.unlock();
      pc_timer_fire();
      lk.lock();
      next += period;
      // After a long stall, go on from now rather than firing a burst.
      if (clock::now() - next > 10 * period) next = clock::now() + period;
    }
  }

  std::mutex control_;  // start/stop
  std::mutex mutex_;    // stop_
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread thread_;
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
