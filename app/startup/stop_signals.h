// The stop signals (SIGINT, SIGTERM, SIGHUP), taken by a thread of their own.
//
// The screen toolkit installs handlers of its own for these signals when it
// sets up the terminal, and they end the process on the spot: no shutdown,
// no initialization data written. A blocked signal reaches no handler, so
// the signals are blocked in every thread and one thread takes them with
// sigwait; handlers installed before or after never run.
#pragma once

#include <pthread.h>

#include <atomic>
#include <thread>

class StopSignals {
 public:
  using Handler = void (*)(void* context);

  // Blocks the stop signals in the calling thread (and so in every thread
  // started from it later) and starts a thread that calls
  // `onStop(context)` with each stop signal that arrives; a signal whose
  // action is SIG_IGN at that moment is dropped. Make it before any other
  // thread is started: one started earlier keeps the signals unblocked.
  // `onStop` runs on that thread. When the thread cannot be started,
  // started() is false and the signal mask is as it was.
  StopSignals(Handler onStop, void* context);
  // Ends the thread. The signals stay blocked: one that comes later waits
  // unseen until the process has ended.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  bool started() const { return thread_.joinable(); }

 private:
  void take();

  Handler on_stop_;
  void* context_;
  sigset_t set_;
  std::atomic<bool> ending_{false};
  std::thread thread_;
};
