#include "app/base/loop_wait.h"

#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "platform/pc/line.h"

namespace {

thread_local bool on_main = false;
int wake_fd = -1;  // ends the loop's wait
std::atomic<bool> installed{false};
std::atomic<bool> pending{false};

void poke() {
  const uint64_t one = 1;
  if (write(wake_fd, &one, sizeof one) < 0) {
    // the counter is already set: the wait ends anyway
  }
}

}  // namespace

void appWake() {
  if (!installed.load(std::memory_order_acquire)) return;
  if (pending.exchange(true, std::memory_order_acq_rel)) return;
  if (!on_main) poke();  // the main thread looks at `pending` before it waits
}

void appWakeInstall() {
  on_main = true;
  if (wake_fd < 0) wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  pending.store(false, std::memory_order_relaxed);
  installed.store(true, std::memory_order_release);
}

void appWakeRemove() { installed.store(false, std::memory_order_release); }

bool appWakeTake() { return pending.exchange(false, std::memory_order_acq_rel); }

void LoopWait::start(uint32_t (*packetCount)()) {
  if (started_) return;
  started_ = true;
  packet_count_ = packetCount;
  const int fds[] = {STDIN_FILENO, wake_fd, hook_.fd};
  waits_ = std::make_unique<PcWaitSet>(fds, hook_.fd >= 0 ? 3 : 2);
  pc_lines_claim();
}

void LoopWait::soon(std::chrono::milliseconds delay) {
  const auto at = std::chrono::steady_clock::now() + delay;
  if (soon_ && soon_at_ <= at) return;
  soon_ = true;
  soon_at_ = at;
}

bool LoopWait::wait() {
  if (!started_) return false;
  if (pending.load(std::memory_order_acquire)) return true;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Just past the change of the second, so the clock text has moved on.
  auto timeout = std::chrono::microseconds((1'000'000'000L - now.tv_nsec) / 1000 + 200);
  const auto start = std::chrono::steady_clock::now();
  if (soon_) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(soon_at_ - start);
    if (left < timeout) timeout = left < std::chrono::microseconds(0) ? std::chrono::microseconds(0) : left;
  }
  const auto end = start + timeout;
  const uint32_t packets = packet_count_ != nullptr ? packet_count_() : 0;
  bool news = false;
  for (auto left = timeout;;) {
    // Rounded up: a wait that ends before the second would cost a pass more.
    unsigned ready = waits_->wait(static_cast<int>((left.count() + 999) / 1000));
    uint64_t n;
    if ((ready & 2u) && read(wake_fd, &n, sizeof n) < 0) {
      // taken by an earlier read
    }
    const bool hooked = (ready & 4u) != 0;
    if (hooked && hook_.ready != nullptr) hook_.ready(hook_.context);
    ready &= 3u;  // the hook's descriptor is no news for the screen
    news = (ready & 1u) == 0 && ((ready & 2u) != 0 || waits_->lines_read());
    // Only a piece of a packet: nothing for a pass to show.
    const bool piece = ready == 0 && waits_->lines_read() && packet_count_ != nullptr &&
                       !pending.load(std::memory_order_acquire) && packet_count_() == packets;
    left = std::chrono::duration_cast<std::chrono::microseconds>(end - std::chrono::steady_clock::now());
    const bool hookOnly = hooked && ready == 0 && !waits_->lines_read();
    if (!piece && !hookOnly) break;
    if (left <= std::chrono::microseconds(0)) {
      news = false;
      break;
    }
  }
  if (soon_ && std::chrono::steady_clock::now() >= soon_at_) soon_ = false;
  return news;
}

void LoopWait::stop() {
  if (!started_) return;
  started_ = false;
  pc_lines_release();
  waits_.reset();
}
