#include "app/stop_signals.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>
#include <thread>

namespace {

sigset_t stopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
  return set;
}

}  // namespace

int stopSignalsStart(void (*onStop)(int signal)) {
  const sigset_t set = stopSet();
  sigset_t previous;
  if (pthread_sigmask(SIG_BLOCK, &set, &previous) != 0) return -1;
  try {
    // Never joined: it waits until the process ends, also through the
    // shutdown after main returns, where a late signal must not kill it.
    std::thread([set, onStop] {
      for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0) continue;
        // Set to be ignored (the DOS shell leaves the terminal's Ctrl-C to
        // the child): dropped, as it would be without this thread.
        struct sigaction now{};
        if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
        onStop(signal);
      }
    }).detach();
  } catch (const std::system_error&) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return -1;
  }
  return 0;
}
