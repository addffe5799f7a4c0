// Bytes from the far end of an in-memory line through the whole receive
// side as the program runs it: the emulated UART's receive interrupt, the
// driver's ring, the program's timer tick hook and the comm poll, into the
// library, which is kept busy with every kind of request
// (fuzz/common/requests.h) while the foreground waits in blocking queries.
// The line delivers the input in pieces of up to a ring's worth between
// ticks, and callbacks now and then let the next tick in while the tick
// work still runs. Each input goes in twice: straight into gps_receive_byte
// (the reference), then over the line. Checked on every input:
// - the line loses, adds and reorders nothing: as many frames end as the
//   reference ended, and every standing hook is called with the same
//   frames, lengths and decoded bytes in the same order;
// - a callback comes for a request of ours whose answer id and length are
//   those of the frame being delivered, into its own buffer, once per
//   queueing for a one-shot request;
// - a blocking query ends answered, timed out or with its decoder's
//   status, and writes only inside its buffer; no buffer's guard bytes
//   change; the ring is empty once the line has been polled.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "app/startup/startup.h"
#include "drivers/comm.h"
#include "fuzz/common/frames.h"
#include "fuzz/common/fuzz_target.h"
#include "fuzz/common/requests.h"
#include "platform/pc/line.h"
#include "platform/pc/pc.h"

namespace {

using fuzz::Kind;
using fuzz::Slot;

constexpr size_t kPieceMax = COMM_RING_SIZE - 1;  // what the ring holds between two ticks
constexpr int kNestEvery = 5;                     // every fifth callback lets a tick in

// One frame as the reference pass routed it.
struct Frame {
  uint8_t id;
  int16_t length;
};
// One standing-hook callback: which hook, at which frame, what it got.
struct HookCall {
  size_t slot;
  uint32_t frame;
  int16_t length;
  uint64_t hash;
  bool operator==(const HookCall&) const = default;
};


// The pass under way.
bool over_line = false;
std::vector<Frame> frames;           // filled by the reference pass
std::vector<HookCall> hook_calls[2];  // [over_line]
long deliveries = 0;

// With FUZZ_DRIVER_STATS set, what the run reached: frames, callbacks over
// the line, blocking query results.
struct Stats {
  long frames = 0, hook_calls = 0, one_shot_calls = 0, nested_ticks = 0;
  std::map<int, long> query_status;
  ~Stats() {
    if (!std::getenv("FUZZ_DRIVER_STATS")) return;
    std::fprintf(stderr, "frames %ld, hook calls %ld, one-shot calls %ld, nested ticks %ld\n", frames,
                 hook_calls, one_shot_calls, nested_ticks);
    for (const auto& [status, n] : query_status) std::fprintf(stderr, "blocking query %d: %ld\n", status, n);
  }
} stats;

uint64_t fnv(const uint8_t* p, size_t n) {
  uint64_t h = 1469598103934665603ULL;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ULL;
  return h;
}

void on_delivery(GpsStatus, void* result, int16_t length, DataRequest* request);
fuzz::BusyLibrary busy{on_delivery};

void on_delivery(GpsStatus, void* result, int16_t length, DataRequest* request) {
  Slot* slot = busy.slot_of(request);
  FUZZ_CHECK(slot != nullptr && slot->queued);
  FUZZ_CHECK(result == slot->result.bytes);
  FUZZ_CHECK(length >= 0 && static_cast<size_t>(length) <= slot->result.size);
  // The frame being delivered is counted once its delivery is over.
  const uint32_t frame = gps_packet_count();
  if (over_line) {
    FUZZ_CHECK(frame < frames.size());
    FUZZ_CHECK(request->response_id == frames[frame].id);
    FUZZ_CHECK(request->length == -1 || request->length == frames[frame].length);
  }
  ++slot->calls;
  if (slot->c->kind == Kind::Hook) {
    hook_calls[over_line].push_back(
        {static_cast<size_t>(slot - busy.slots.data()), frame, length, fnv(slot->result.bytes, slot->result.size)});
  } else {
    FUZZ_CHECK(slot->calls == 1);
  }
  if (!over_line) return;
  ++(slot->c->kind == Kind::Hook ? stats.hook_calls : stats.one_shot_calls);
  // A long callback: the next timer tick comes while this one's work runs.
  if (++deliveries % kNestEvery == 0) stats.nested_ticks += pc_timer_fire();
}

void start_library() {
  busy.start();
  hookTimerTick();  // once in place it stays: a second call keeps the first saved vector
}

void reference_pass(const uint8_t* data, size_t size) {
  over_line = false;
  frames.clear();
  start_library();
  for (size_t i = 0; i < size; ++i) {
    const uint32_t before = gps_packet_count();
    FUZZ_CHECK(gps_receive_byte(data[i]) == 0);
    if (gps_packet_count() != before) {
      Frame f{gps_last_packet_id(), gps_last_packet_length()};
      fuzz::routed(&f.id, &f.length);
      frames.push_back(f);
      busy.requeue_answered();
    }
  }
}

// The line's side of the pass over the line: the input in pieces, one per
// timer tick, sizes from a generator seeded by the input.
struct Feed {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint64_t state;

  size_t next_piece() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    const uint64_t r = state * 2685821657736338717ULL;
    // Mostly short pieces (a few bytes a tick, as at 9600 baud), now and
    // then a ring's worth.
    return 1 + (r % 8 == 0 ? r >> 8 : (r >> 8) % 24) % kPieceMax;
  }
  void step() {
    busy.drain();
    if (at < size) {
      const size_t n = std::min(next_piece(), size - at);
      FUZZ_CHECK(busy.line->write(data + at, n) == n);
      at += n;
    }
    pc_timer_fire();
  }
};
Feed* feed = nullptr;

void on_idle() {
  if (feed) feed->step();
}

void line_pass(const uint8_t* data, size_t size) {
  over_line = true;
  deliveries = 0;
  start_library();
  Feed f{data, size, 0, fnv(data, size) | 1};
  feed = &f;
  pc_set_idle_hook(on_idle);
  static const int16_t kBlocking[] = {ITEM_QUERY_GPS_TIME, ITEM_QUERY_HEALTH, ITEM_QUERY_MACHINE_STATUS,
                                      ITEM_QUERY_SIGNAL_LEVELS};
  for (size_t n = 0; f.at < size; ++n) {
    fuzz::Guarded result;
    result.arm(fuzz::kRecordMax - 64);
    DataRequest q{};
    q.item = kBlocking[n % std::size(kBlocking)];
    q.result = result.bytes;
    q.timeout_ticks = static_cast<int16_t>(1 + n % 6);
    const size_t at = f.at;
    const int16_t status = gps_query(&q);
    FUZZ_CHECK(status <= 0);
    ++stats.query_status[status];
    FUZZ_CHECK(result.intact());
    if (f.at == at) f.step();  // it did not wait: the line goes on anyway
    busy.requeue_answered();
  }
  f.step();  // what the last piece left in the ring
  pc_set_idle_hook(nullptr);
  feed = nullptr;
  FUZZ_CHECK(gps_comm_read() == -1);
}

}  // namespace

std::span<const uint8_t> fuzz_hint_bytes() { return fuzz::kFrameHints; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hook_calls[0].clear();
  hook_calls[1].clear();
  reference_pass(data, size);
  FUZZ_CHECK(frames.size() == fuzz::frame_ends(data, size));
  stats.frames += static_cast<long>(frames.size());
  line_pass(data, size);
  FUZZ_CHECK(gps_packet_count() == frames.size());
  FUZZ_CHECK(hook_calls[1] == hook_calls[0]);
  FUZZ_CHECK(busy.buffers_intact());
  FUZZ_CHECK(busy.latest_copies_intact());
  return 0;
}
