#include "app/ui/wake.h"

#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr int kWakeSignal = SIGUSR1;

// The main thread's ids: one tgkill system call wakes it (pthread_kill
// would add three more for its own bookkeeping).
pid_t main_pid;
pid_t main_tid;
std::atomic<bool> installed{false};
std::atomic<bool> pending{false};

void onWakeSignal(int) {}

struct SecondTimer {
  std::mutex lock;
  std::condition_variable stop_cv;
  bool stop = false;
  bool soon = false;  // an extra wake-up is asked for at `soon_at`
  std::chrono::steady_clock::time_point soon_at;
  std::thread thread;
};
SecondTimer timer;

// Sleeps until just after the next whole second of the calendar clock, or
// until told to stop.
void secondTimerLoop() {
  std::unique_lock<std::mutex> guard(timer.lock);
  while (!timer.stop) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    auto until = std::chrono::steady_clock::now() +
                 std::chrono::nanoseconds(1'000'000'000L - now.tv_nsec) +
                 std::chrono::microseconds(200);
    if (timer.soon && timer.soon_at < until) until = timer.soon_at;
    if (timer.stop_cv.wait_until(guard, until, [] { return timer.stop; })) break;
    if (timer.soon && std::chrono::steady_clock::now() >= timer.soon_at) timer.soon = false;
    appWake();
  }
}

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
void appWakeRemove() {
  appWakeStopSecondTimer();
  installed.store(false, std::memory_order_release);
}

bool appWakeTake() { return pending.exchange(false, std::memory_order_acq_rel); }

void appWakeStartSecondTimer() {
  std::lock_guard<std::mutex> guard(timer.lock);
  if (timer.thread.joinable()) return;
  timer.stop = false;
  timer.thread = std::thread(secondTimerLoop);
}

void appWakeSoon(std::chrono::milliseconds delay) {
  {
    std::lock_guard<std::mutex> guard(timer.lock);
    const auto at = std::chrono::steady_clock::now() + delay;
    if (timer.soon && timer.soon_at <= at) return;
    timer.soon = true;
    timer.soon_at = at;
  }
  timer.stop_cv.notify_all();
}

void appWakeStopSecondTimer() {
  {
    std::lock_guard<std::mutex> guard(timer.lock);
    if (!timer.thread.joinable()) return;
    timer.stop = true;
  }
  timer.stop_cv.notify_all();
  timer.thread.join();
}
