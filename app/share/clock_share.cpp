// The sensor's time for the system clock: samples stamped on arrival, and
// the shared-memory segment the time daemons read.
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <bit>
#include <cstddef>

#include "app/share/share.h"

namespace {

// The segment's layout as the daemons read it (64-bit: time_t is 8 bytes
// and aligned to 8).
struct ShmTime {
  int32_t mode;  // 1: valid, and the count the same before and after the read
  int32_t count;
  int64_t clock_sec;  // the reference's time
  int32_t clock_usec;
  int32_t pad20;
  int64_t receive_sec;  // the system clock's when it was taken
  int32_t receive_usec;
  int32_t leap;
  int32_t precision;
  int32_t nsamples;
  int32_t valid;
  uint32_t clock_nsec;
  uint32_t receive_nsec;
  int32_t dummy[8];
  int32_t pad92;
};
static_assert(sizeof(ShmTime) == 96);
static_assert(offsetof(ShmTime, clock_sec) == 8 && offsetof(ShmTime, receive_sec) == 24);
static_assert(offsetof(ShmTime, leap) == 36 && offsetof(ShmTime, valid) == 48);
static_assert(offsetof(ShmTime, clock_nsec) == 52 && offsetof(ShmTime, receive_nsec) == 56);

constexpr int64_t kNs = 1'000'000'000;

int64_t realtimeNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * kNs + now.tv_nsec;
}

// Seconds and nanoseconds of a time in ns (floor, for times before 1970 too).
void split(int64_t ns, int64_t* sec, uint32_t* nsec) {
  int64_t s = ns / kNs;
  int64_t rest = ns % kNs;
  if (rest < 0) {
    rest += kNs;
    --s;
  }
  *sec = s;
  *nsec = static_cast<uint32_t>(rest);
}

}  // namespace

// ---- the sources ---------------------------------------------------------------

TimeSource::~TimeSource() {
  if (position_handle_ != nullptr) gps_cancel(position_handle_);
  if (family_watched_) gps_unwatch_family(&family_);
}

bool TimeSource::start() {
  if (started_) return true;
  position_hook_.item = ITEM_HOOK_POSITION_LLA;
  position_hook_.result = &position_;
  position_hook_.callback = positionArrived;
  position_hook_.user = this;
  started_ = gps_hook(&position_hook_, &position_handle_) == 0;
  // Without room for the watch, the position packets' times still serve.
  if (started_) family_watched_ = gps_watch_family(&family_, familyArrived, this) == 0;
  return started_;
}

// In the tick work: a primary timing packet whose time is set and whose
// UTC offset is known, as UTC (its time of week is GPS time whatever its
// flags say of the date fields).
void TimeSource::familyArrived(const FamilyPacket& packet, void* user) {
  if (packet.kind != FamilyKind::primary_timing) return;
  const auto& t = packet.as<PrimaryTimingRecord>();
  if ((t.flags & (kTimingNotSet | kTimingNoUtcInfo)) != 0 || t.utc_offset <= 0 || t.week == 0) return;
  constexpr int64_t kGpsEpoch = 315964800;  // 1980-01-06 00:00:00 UTC
  const int64_t utc = kGpsEpoch + int64_t{604800} * t.week + t.time_of_week - t.utc_offset;
  auto& source = *static_cast<TimeSource*>(user);
  // Sequentially consistent throughout: the reader sees both values of one
  // packet or an odd or changed count.
  const uint32_t seq = source.timing_seq_.load();
  source.timing_seq_.store(seq + 1);
  source.timing_utc_.store(utc * kNs);
  source.timing_arrival_.store(realtimeNs());
  source.timing_seq_.store(seq + 2);
}

// In the tick work, as the packet is complete: only the moment and the
// time of fix, for the foreground to match with the latest copies.
void TimeSource::positionArrived(GpsStatus status, void* result, int16_t, DataRequest* request) {
  if (status != 0 || result == nullptr) return;
  auto& source = *static_cast<TimeSource*>(request->user);
  const float tof = static_cast<const PositionRecord*>(result)->time_of_fix;
  source.position_stamp_.store(std::bit_cast<uint32_t>(tof), std::memory_order_relaxed);
  source.position_arrival_.store(realtimeNs(), std::memory_order_release);
}

bool TimeSource::take(const ShareView& view, TimeSample* sample) {
  const uint32_t seq = timing_seq_.load();
  const int64_t utc = timing_utc_.load();
  const int64_t timed = timing_arrival_.load();
  const bool whole = (seq & 1) == 0 && timing_seq_.load() == seq;
  if (whole && timed != 0 && timed != taken_timing_) {
    taken_timing_ = timed;
    sample->sensor_ns = utc;
    sample->arrival_ns = timed;
    sample->leap = 0;
    return true;
  }
  // A receiver that sends its time packet is timed by it alone.
  if (taken_timing_ != 0) return false;
  const int64_t arrival = position_arrival_.load(std::memory_order_acquire);
  const uint32_t stamp = position_stamp_.load(std::memory_order_relaxed);
  if (arrival == 0 || arrival == taken_arrival_) return false;
  // The latest copy must be the fix that was stamped, with a valid time.
  if (!view.has_time || !view.fixing || std::bit_cast<uint32_t>(view.time_of_fix) != stamp) return false;
  taken_arrival_ = arrival;
  sample->sensor_ns = static_cast<int64_t>(view.time * 1e3 + 0.5) * 1'000'000;  // the fix is stamped to ms
  sample->arrival_ns = arrival;
  sample->leap = 0;
  return true;
}

// ---- the segment ---------------------------------------------------------------

ClockShare::~ClockShare() {
  if (segment_ != nullptr) shmdt(segment_);
}

ShareError ClockShare::open(int unit) {
  const key_t key = static_cast<key_t>(kShareShmKeyBase + static_cast<uint32_t>(unit));
  const int id = shmget(key, sizeof(ShmTime), IPC_CREAT | (unit <= 1 ? 0600 : 0666));
  if (id < 0) return ShareError::kShmGet;
  void* at = shmat(id, nullptr, 0);
  if (at == reinterpret_cast<void*>(-1)) return ShareError::kShmAttach;
  segment_ = at;
  return ShareError::kNone;
}

void ClockShare::write(const TimeSample& sample) {
  if (segment_ == nullptr) return;
  auto* shm = static_cast<volatile ShmTime*>(segment_);
  int64_t clock_sec, receive_sec;
  uint32_t clock_nsec, receive_nsec;
  split(sample.sensor_ns, &clock_sec, &clock_nsec);
  split(sample.arrival_ns, &receive_sec, &receive_nsec);
  shm->valid = 0;
  shm->mode = 1;
  shm->count = shm->count + 1;
  // A full barrier (the reader is another process): the count before the
  // times, the times before the count after them.
  __sync_synchronize();
  shm->clock_sec = clock_sec;
  shm->clock_usec = static_cast<int32_t>(clock_nsec / 1000);
  shm->clock_nsec = clock_nsec;
  shm->receive_sec = receive_sec;
  shm->receive_usec = static_cast<int32_t>(receive_nsec / 1000);
  shm->receive_nsec = receive_nsec;
  shm->leap = sample.leap;
  shm->precision = kShareShmPrecision;
  shm->nsamples = 3;
  __sync_synchronize();
  shm->count = shm->count + 1;
  shm->valid = 1;
}
