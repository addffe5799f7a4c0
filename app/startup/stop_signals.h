// The stop signals (SIGINT, SIGTERM, SIGHUP), taken in the main thread's
// waits through a signalfd.
//
// The screen toolkit installs handlers of its own for these signals when it
// sets up the terminal, and they end the process on the spot: no shutdown,
// no initialization data written. A blocked signal reaches no handler, so
// the signals are blocked in every thread and read from a descriptor that
// every wait of the main thread watches (pc_wait_watch); handlers installed
// before or after never run.
#pragma once

#include <signal.h>

class StopSignals {
 public:
  using Handler = void (*)(void* context);

  // Blocks the stop signals in the calling thread (and so in every thread
  // started from it later) and has every wait of the calling thread call
  // `onStop(context)` with each stop signal that arrives; a signal whose
  // action is SIG_IGN at that moment is dropped. Make it before any other
  // thread is started: one started earlier keeps the signals unblocked.
  // When the descriptor cannot be made, started() is false and the signal
  // mask is as it was.
  StopSignals(Handler onStop, void* context);
  // The waits no longer watch. The signals stay blocked: one that comes
  // later waits unseen until the process has ended.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  bool started() const { return fd_ >= 0; }

 private:
  static void take(void* self);

  Handler on_stop_;
  void* context_;
  int fd_ = -1;
};
