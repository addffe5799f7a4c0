// Text mode with --listen: a report line for each position the sensor sends
// on its own, until a stop.
#include <poll.h>

#include <atomic>
#include <chrono>

#include "app/startup/startup.h"
#include "platform/console.h"
#include "sensor/convert.h"
#include "sensor/library.h"
#include "sensor/reports.h"

namespace {

constexpr auto kFlushPeriod = std::chrono::seconds(1);
// How long the positions' wait lasts when a hook's descriptor waits too.
constexpr int kHookPeriodMs = 20;

// Positions decoded in the tick work, for the foreground to print: several
// can arrive between two wake-ups, and each gets its line.
struct PositionQueue {
  static constexpr uint32_t kSize = 64;
  PositionRecord decoded{};  // the hook's result buffer
  PositionRecord ring[kSize]{};
  std::atomic<uint32_t> put{0};
  std::atomic<uint32_t> taken{0};
  std::counting_semaphore<>* wake = nullptr;
};

void positionArrived(int16_t status, void* result, int16_t, DataRequest* request) {
  if (status != 0 || result == nullptr) return;
  auto& q = *static_cast<PositionQueue*>(request->user);
  const uint32_t at = q.put.load(std::memory_order_relaxed);
  if (at - q.taken.load(std::memory_order_acquire) < PositionQueue::kSize) {
    q.ring[at % PositionQueue::kSize] = *static_cast<const PositionRecord*>(result);
    q.put.store(at + 1, std::memory_order_release);
  }
  q.wake->release();
}

void printQueued(PositionQueue& q, const TimeOffset* offset, std::FILE* out) {
  const uint32_t end = q.put.load(std::memory_order_acquire);
  for (uint32_t at = q.taken.load(std::memory_order_relaxed); at != end; ++at) {
    PositionDisplayRecord shown{};
    gps_position_display(&shown, &q.ring[at % PositionQueue::kSize]);
    if (offset) gps_offset_time_of_day(&shown.time_of_fix, &shown.time_of_fix, offset);
    gps_print_position_record_to(out, shown, offset);
    q.taken.store(at + 1, std::memory_order_release);
  }
  std::fflush(out);
}

void tell(const std::string& message, std::FILE* out) {
  if (message.empty()) return;
  pc_fprintf(out, "%s\n", message.c_str());
  std::fflush(out);
}

}  // namespace

int runListenReport(SensorStartup& startup, const StartupOptions& options, std::FILE* out,
                    const PcLoopHook& loop) {
  PositionQueue queue;
  queue.wake = &startup.wakeUp();
  DataRequest hook{};
  hook.item = ITEM_HOOK_POSITION_LLA;
  hook.result = &queue.decoded;
  hook.callback = positionArrived;
  hook.user = &queue;
  DataRequest* handle = nullptr;
  const int16_t status = gps_hook(&hook, &handle);
  if (status != 0) {
    pc_fprintf(out, "ERROR: Listening for positions, Return Code = %d\n", status);
    return kExitOk;
  }
  // Only the command line's offset: the initialization data file is not read.
  const TimeOffset offset{options.offsetHours, options.offsetMinutes};
  const TimeOffset* local = options.offsetGiven ? &offset : nullptr;
  tell(startup.flushRecording(), out);
  auto flushed = std::chrono::steady_clock::now();
  while (!startup.stopRequest().load()) {
    if (loop.fd < 0) {
      (void)startup.wakeUp().try_acquire_for(kFlushPeriod);
    } else {
      // The positions come on the line's thread with the semaphore, which no
      // wait on a descriptor sees: it is looked at after a short wait.
      pollfd p{loop.fd, POLLIN, 0};
      if (poll(&p, 1, kHookPeriodMs) > 0 && loop.ready) loop.ready(loop.context);
      (void)startup.wakeUp().try_acquire();
    }
    printQueued(queue, local, out);
    if (loop.pass) loop.pass(loop.context);
    if (loop.fd >= 0 && std::chrono::steady_clock::now() - flushed < kFlushPeriod) continue;
    flushed = std::chrono::steady_clock::now();
    tell(startup.flushRecording(), out);
  }
  gps_cancel(handle);
  printQueued(queue, local, out);
  return kExitOk;
}
