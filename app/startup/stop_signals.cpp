/*
 * Turns stop signals into plain calls made from the main thread's waits, so the handler is not
 * bound by the limits of a signal handler.
 */
#include "app/startup/stop_signals.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <initializer_list>

#include "platform/pc/line.h"

StopSignals::StopSignals(Handler onStop, void* context) : on_stop_(onStop), context_(context) {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
  sigset_t previous;
  if (pthread_sigmask(SIG_BLOCK, &set, &previous) != 0) return;
  fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd_ < 0) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return;
  }
  PcLoopHook hook;
  hook.fd = fd_;
  // The hook keeps this object's address, so the object must stay alive until the destructor takes
  // the hook out.
  hook.ready = take;
  hook.context = this;
  pc_wait_watch(hook);
}

StopSignals::~StopSignals() {
  if (fd_ < 0) return;
  // Before the close, so that no wait watches a closed descriptor.
  pc_wait_watch(PcLoopHook{});
  close(fd_);
}

void StopSignals::take(void* self) {
  auto& stops = *static_cast<StopSignals*>(self);
  signalfd_siginfo info{};
  // The descriptor does not block: the loop ends once no signal is pending.
  while (read(stops.fd_, &info, sizeof info) == ssize_t(sizeof info)) {
    // Set to be ignored (the DOS shell leaves the terminal's Ctrl-C to the
    // child): dropped, as it would be without the block.
    struct sigaction now{};
    if (sigaction(int(info.ssi_signo), nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
    stops.on_stop_(stops.context_);
  }
}
