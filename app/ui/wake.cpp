#include "app/ui/wake.h"

#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace {

constexpr int kWakeSignal = SIGUSR1;

// The main thread's ids: one tgkill system call wakes it (pthread_kill
// would add three more for its own bookkeeping).
pid_t main_pid;
pid_t main_tid;
std::atomic<bool> installed{false};
std::atomic<bool> pending{false};

void onWakeSignal(int) {}

}  // namespace

void appWake() {
  if (!installed.load(std::memory_order_acquire)) return;
  if (pending.exchange(true, std::memory_order_acq_rel)) return;
  syscall(SYS_tgkill, main_pid, main_tid, kWakeSignal);
}

void appWakeUrgent() {
  if (!installed.load(std::memory_order_acquire)) return;
  pending.store(true, std::memory_order_release);
  syscall(SYS_tgkill, main_pid, main_tid, kWakeSignal);
}

void appWakeInstall() {
  main_pid = getpid();
  main_tid = static_cast<pid_t>(syscall(SYS_gettid));
  struct sigaction action{};
  action.sa_handler = onWakeSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the input wait must return
  sigaction(kWakeSignal, &action, nullptr);
  pending.store(false, std::memory_order_relaxed);
  installed.store(true, std::memory_order_release);
}

// The handler stays installed: a thread that read `installed` just before
// it was cleared may still send the signal, whose default action would end
// the process.
void appWakeRemove() { installed.store(false, std::memory_order_release); }

bool appWakeTake() { return pending.exchange(false, std::memory_order_acq_rel); }

void SecondTimer::start() {
  std::lock_guard<std::mutex> guard(lock_);
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread(&SecondTimer::loop, this);
}

void SecondTimer::soon(std::chrono::milliseconds delay) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    const auto at = std::chrono::steady_clock::now() + delay;
    if (soon_ && soon_at_ <= at) return;
    soon_ = true;
    soon_at_ = at;
  }
  stop_cv_.notify_all();
}

void SecondTimer::stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!thread_.joinable()) return;
    stop_ = true;
  }
  stop_cv_.notify_all();
  thread_.join();
}

// Sleeps until just after the next whole second of the calendar clock, or
// until told to stop.
void SecondTimer::loop() {
  std::unique_lock<std::mutex> guard(lock_);
  while (!stop_) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    auto until = std::chrono::steady_clock::now() +
                 std::chrono::nanoseconds(1'000'000'000L - now.tv_nsec) +
                 std::chrono::microseconds(200);
    if (soon_ && soon_at_ < until) until = soon_at_;
    if (stop_cv_.wait_until(guard, until, [this] { return stop_; })) break;
    if (soon_ && std::chrono::steady_clock::now() >= soon_at_) soon_ = false;
    appWake();
  }
}
