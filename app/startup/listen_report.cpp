// Text mode with --listen: a report line for each position the sensor sends
// on its own, until a stop.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>

#include "app/startup/startup.h"
#include "platform/host/console.h"
#include "platform/pc/line.h"
#include "sensor/convert.h"
#include "sensor/library.h"
#include "sensor/reports.h"
#include "sensor/time_scale.h"

namespace {

constexpr auto kFlushPeriod = std::chrono::seconds(1);

// A position ready to print: its time of fix in UTC when `utc`, else GPS
// time as received.
struct Shown {
  PositionRecord position;
  bool utc;
};

// Positions decoded in the tick work, for the foreground to print: several
// can arrive between two wake-ups, and each gets its line. Nobody asked the
// sensor for UTC, so its times are GPS time unless it says otherwise: the
// time and I/O options reports it sends tell the scale and the offset, and
// a position waits for them (a few at most) in the tick work.
struct PositionQueue {
  static constexpr uint32_t kSize = 64;
  static constexpr uint32_t kHeld = 8;  // a sensor sends its time every few seconds
  // Tick work only.
  PositionRecord decoded{};  // the position hook's result buffer
  GpsScaleWatch reports;
  GpsTimeScale scale;
  PositionRecord held[kHeld]{};
  uint32_t held_count = 0;
  // Handed to the foreground.
  Shown ring[kSize]{};
  std::atomic<uint32_t> put{0};
  std::atomic<uint32_t> taken{0};
  std::counting_semaphore<>* wake = nullptr;
};

void hand_over(PositionQueue& q, const PositionRecord& p, bool utc) {
  const uint32_t at = q.put.load(std::memory_order_relaxed);
  if (at - q.taken.load(std::memory_order_acquire) >= PositionQueue::kSize) return;
  q.ring[at % PositionQueue::kSize] = {p, utc};
  q.put.store(at + 1, std::memory_order_release);
}

// Hands over the held positions whose UTC is known now, and the oldest when
// too many wait.
void release_held(PositionQueue& q) {
  uint32_t done = 0;
  for (; done < q.held_count; ++done) {
    PositionRecord p = q.held[done];
    const bool utc = gps_scale_fix_utc(&q.scale, p.time_of_fix, &p.time_of_fix);
    if (!utc && q.held_count - done < PositionQueue::kHeld) break;
    hand_over(q, p, utc);
  }
  for (uint32_t i = done; i < q.held_count; ++i) q.held[i - done] = q.held[i];
  q.held_count -= done;
  if (done) q.wake->release();
}

void positionArrived(GpsStatus status, void* result, int16_t, DataRequest* request) {
  if (status != 0 || result == nullptr) return;
  auto& q = *static_cast<PositionQueue*>(request->user);
  const auto& p = *static_cast<const PositionRecord*>(result);
  gps_scale_fix(&q.scale, p.time_of_fix);
  if (q.held_count == PositionQueue::kHeld) release_held(q);
  if (q.held_count < PositionQueue::kHeld) q.held[q.held_count++] = p;
  release_held(q);
}

void reportArrived(void* user) { release_held(*static_cast<PositionQueue*>(user)); }

// A failure (of the recording, of the track) goes where errors go, after
// the report lines before it.
void tell(const std::string& message, std::FILE* out) {
  if (message.empty()) return;
  std::fflush(out);
  pc_fprintf(stderr, "%s\n", message.c_str());
}

// Each position also goes into the track (when there is one). False once
// the report's reader has gone (a pipe closed): nobody is left to report to.
bool printQueued(PositionQueue& q, const TimeOffset* offset, track::GpxTrack& track, std::FILE* out) {
  const uint32_t end = q.put.load(std::memory_order_acquire);
  for (uint32_t at = q.taken.load(std::memory_order_relaxed); at != end; ++at) {
    const Shown& s = q.ring[at % PositionQueue::kSize];
    tell(track.addFix(s.position), out);
    PositionDisplayRecord shown{};
    gps_position_display(&shown, &s.position);
    const char* label = "GPS ";
    if (s.utc && offset) {
      gps_offset_time_of_day(&shown.time_of_fix, &shown.time_of_fix, offset);
      label = "Lcl ";
    } else if (s.utc) {
      label = "UTC ";
    }
    gps_print_position_labelled_to(out, shown, label);
    q.taken.store(at + 1, std::memory_order_release);
  }
  return std::fflush(out) == 0 || errno != EPIPE;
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
  int16_t status = gps_watch_time_scale(&queue.reports, &queue.scale, reportArrived, &queue);
  if (status == 0) status = gps_hook(&hook, &handle);
  if (status != 0) {
    pc_fprintf(stderr, "ERROR: Listening for positions, Return Code = %d\n", status);
    gps_unwatch_time_scale(&queue.reports);
    return kExitOk;
  }
  // Only the command line's offset: the initialization data file is not read.
  const TimeOffset offset{options.offsetHours, options.offsetMinutes};
  const TimeOffset* local = options.offsetGiven ? &offset : nullptr;
  tell(startup.flushRecording(), out);
  // This thread reads the line, so the positions are decoded in its wait
  // and the wait ends with them: no other thread wakes, nothing polls.
  pc_lines_claim();
  auto flushed = std::chrono::steady_clock::now();
  while (!startup.stopRequest().load()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(flushed + kFlushPeriod -
                                                                   std::chrono::steady_clock::now());
    const int timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    if ((pc_wait(&loop.fd, loop.fd >= 0 ? 1 : 0, timeout) & 1u) && loop.ready) loop.ready(loop.context);
    while (startup.wakeUp().try_acquire()) {
    }
    if (!printQueued(queue, local, startup.track(), out)) break;
    if (loop.pass) loop.pass(loop.context);
    if (std::chrono::steady_clock::now() - flushed < kFlushPeriod) continue;
    flushed = std::chrono::steady_clock::now();
    tell(startup.flushRecording(), out);
  }
  pc_lines_release();
  gps_cancel(handle);
  gps_unwatch_time_scale(&queue.reports);
  printQueued(queue, local, startup.track(), out);
  return kExitOk;
}
