// Waking the windowed application's event loop from another thread.
//
// The event loop sleeps in a long input wait. appWake() interrupts that wait
// at once, so news from the tick work (a hook callback counted a position,
// say) is drawn within milliseconds without the loop polling fast.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Thread-safe and async-signal-safe; cheap when a wake-up is already on its
// way (several calls before the loop runs send one signal). Does nothing
// before appWakeInstall or after appWakeRemove.
void appWake();
// The same, but sends the signal even when one is on its way: a stop must
// also break a blocking wait outside the loop (the DOS shell's), which takes
// no pending wake-up.
void appWakeUrgent();

// Main thread only. Installs the wake-up signal's handler (without restart,
// so the input wait returns) and remembers the calling thread as the one to
// wake. appWakeRemove stops the wake-ups.
void appWakeInstall();
void appWakeRemove();

// Main thread: takes the pending wake-up, so the next appWake() sends a new
// signal. Returns whether one was pending.
bool appWakeTake();

// A thread that calls appWake() just after each change of the calendar
// second, so the loop runs the once-per-second steps on time while it
// sleeps long. Owned by the application; stopped when it goes.
class SecondTimer {
 public:
  SecondTimer() = default;
  ~SecondTimer() { stop(); }
  SecondTimer(const SecondTimer&) = delete;
  SecondTimer& operator=(const SecondTimer&) = delete;

  // Starts the thread (once; a second call does nothing).
  void start();
  // Main thread: one extra wake-up after `delay`, e.g. to finish a lone Esc
  // whose key time-out runs out. Only while the thread runs.
  void soon(std::chrono::milliseconds delay);
  // Ends and joins the thread (nothing when it does not run).
  void stop();

 private:
  void loop();

  std::mutex lock_;
  std::condition_variable stop_cv_;
  bool stop_ = false;
  bool soon_ = false;  // an extra wake-up is asked for at `soon_at_`
  std::chrono::steady_clock::time_point soon_at_;
  std::thread thread_;
};
