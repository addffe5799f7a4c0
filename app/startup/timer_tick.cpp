// The timer interrupt 8 hook that drives the library's tick work.
#include <atomic>

#include "app/startup/startup.h"
#include "drivers/comm.h"
#include "platform/pc/pc.h"

namespace {

constexpr uint8_t kTimerVector = 0x08;

// The vector that was in place before the hook, null until hooked.
std::atomic<pc_vector> previous_tick{nullptr};

}  // namespace

void hookTimerTick() {
  const pc_vector current = dos_get_vector(kTimerVector);
  if (current != timerTickHandler) previous_tick.store(current, std::memory_order_release);
  dos_set_vector(kTimerVector, timerTickHandler);
}

void unhookTimerTick() {
  const pc_vector saved = previous_tick.load(std::memory_order_acquire);
  if (saved != nullptr) dos_set_vector(kTimerVector, saved);
}

void timerTickHandler() {
  const pc_vector previous = previous_tick.load(std::memory_order_acquire);
  if (previous != nullptr) pc_chain(previous);
  int_enable();
  gps_timer_tick();
}
