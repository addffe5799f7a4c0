// The stop signals (SIGINT, SIGTERM, SIGHUP), taken by a thread of their own.
//
// The screen toolkit installs handlers of its own for these signals when it
// sets up the terminal, and they end the process on the spot: no shutdown,
// no initialization data written. A blocked signal reaches no handler, so
// the signals are blocked in every thread and one thread takes them with
// sigwait; handlers installed before or after never run.
#pragma once

// Blocks the stop signals in the calling thread (and so in every thread
// started from it later) and starts a thread that calls `onStop` with each
// stop signal that arrives, until the process ends; a signal whose action
// is SIG_IGN at that moment is dropped. Call it before any
// other thread is started: one started earlier keeps the signals unblocked.
// `onStop` runs on that thread. Returns 0, or -1 when the thread cannot be
// started (the signal mask is then as it was).
int stopSignalsStart(void (*onStop)(int signal));
