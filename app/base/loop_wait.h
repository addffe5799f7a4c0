// Waking the windowed application's event loop from another thread.
//
// The event loop sleeps in a long input wait (LoopWait::wait). appWake()
// from another thread ends that wait at once, so news from the tick work (a
// hook callback counted a position, say) is drawn within milliseconds
// without the loop polling; from the main thread itself (the tick work runs
// there while it reads the line) it only marks the news for the pass.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/pc/line.h"

// Thread-safe and async-signal-safe; cheap when a wake-up is already on its
// way (several calls before the loop runs wake it once). Does nothing
// before appWakeInstall or after appWakeRemove.
void appWake();

// Main thread only. Makes the wake-up descriptor and remembers the calling
// thread as the one to wake. appWakeRemove stops the wake-ups.
void appWakeInstall();
void appWakeRemove();

// Main thread: takes the pending wake-up, so the next appWake() wakes the
// loop again. Returns whether one was pending.
bool appWakeTake();

// The event loop's wait, at the end of each of its passes (main thread):
// sleeps until input on the terminal, input on the sensor's line (read on
// this thread, pc_lines_claim, so the receive work runs here and a packet
// costs one wake-up), a wake-up from another thread (appWake), a stop
// signal (the thread's watched descriptor, pc_wait_watch), or just after
// the next change of the calendar second, whichever comes first. No thread
// and no signal serve the second: the wait's time-out is computed to it.
// Owned by the application.
class LoopWait {
 public:
  LoopWait() = default;
  ~LoopWait() { stop(); }
  LoopWait(const LoopWait&) = delete;
  LoopWait& operator=(const LoopWait&) = delete;

  // From here on this thread reads the lines, and the loop waits here (the
  // caller makes the toolkit's own input wait return at once). A second
  // call does nothing. With `packetCount` (the count of whole packets
  // received), bytes that complete no packet do not end the wait: a device
  // that delivers a packet in pieces, as a serial port does, costs the loop
  // one pass per packet, not one per piece.
  void start(uint32_t (*packetCount)() = nullptr);
  // Before start: the wait also waits on `hook`'s descriptor and runs its
  // `ready` when it is readable, then waits on (its `pass` is the caller's).
  void watch(const PcLoopHook& hook) { hook_ = hook; }
  // The next wait ends after `delay` at the latest, e.g. to finish a lone
  // Esc whose key time-out runs out.
  void soon(std::chrono::milliseconds delay);
  // Sleeps as described above; returns at once while a wake-up is pending.
  // Only between start and stop. Returns true when it ended for news only
  // (the sensor's packets, a wake-up), with no key waiting: nothing for the
  // toolkit to do, so the caller may run its next pass at once. False for a
  // key, a signal, the time-out, or when not started.
  bool wait();
  // The lines back to their own threads (nothing when not started).
  void stop();

 private:
  bool started_ = false;
  uint32_t (*packet_count_)() = nullptr;
  std::unique_ptr<PcWaitSet> waits_;  // the terminal, the wake-up and the hook, from start on
  PcLoopHook hook_{};
  bool soon_ = false;  // the next wait ends at `soon_at_` at the latest
  std::chrono::steady_clock::time_point soon_at_;
};
