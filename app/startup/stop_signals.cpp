#include "app/startup/stop_signals.h"

#include <signal.h>

#include <system_error>

StopSignals::StopSignals(Handler onStop, void* context) : on_stop_(onStop), context_(context) {
  sigemptyset(&set_);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set_, s);
  sigset_t previous;
  if (pthread_sigmask(SIG_BLOCK, &set_, &previous) != 0) return;
  try {
    thread_ = std::thread([this] { take(); });
  } catch (const std::system_error&) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
}

StopSignals::~StopSignals() {
  if (!thread_.joinable()) return;
  ending_.store(true);
  // One of its own signals wakes the thread's wait.
  pthread_kill(thread_.native_handle(), SIGHUP);
  thread_.join();
}

void StopSignals::take() {
  for (;;) {
    int signal = 0;
    if (sigwait(&set_, &signal) != 0) continue;
    if (ending_.load()) return;
    // Set to be ignored (the DOS shell leaves the terminal's Ctrl-C to the
    // child): dropped, as it would be without this thread.
    struct sigaction now{};
    if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
    on_stop_(context_);
  }
}
