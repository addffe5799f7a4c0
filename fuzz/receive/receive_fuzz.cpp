// Bytes from the line through gps_receive_byte with the library busy the way
// the program keeps it: standing hooks (its own and the ready-made ones),
// asynchronous queries and commands of every answer kind queued, latest
// copies read afterwards. Checked on every input:
// - every DLE ETX on the line is counted as one frame;
// - a callback runs only on the byte that ends a frame, for a request of
//   ours whose answer id and length are that frame's, with its own result
//   buffer, and a one-shot request is called back once per queueing;
// - no decoder writes outside the caller's buffer (guard bytes around each);
// - a refused byte (nested call) is the only reason to refuse one.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/common/frames.h"
#include "fuzz/common/fuzz_target.h"
#include "fuzz/common/requests.h"

namespace {

using fuzz::Kind;
using fuzz::Slot;

// A callback seen while a byte was being taken.
struct Call {
  DataRequest* request;
  void* result;
  int16_t length;
};

std::vector<Call> calls;

void on_delivery(GpsStatus, void* result, int16_t length, DataRequest* request) {
  calls.push_back({request, result, length});
}

fuzz::BusyLibrary busy{on_delivery};

void check_calls(bool frame_ended) {
  if (calls.empty()) return;
  FUZZ_CHECK(frame_ended);
  uint8_t id = gps_last_packet_id();
  int16_t length = gps_last_packet_length();
  fuzz::routed(&id, &length);
  for (const Call& call : calls) {
    Slot* slot = busy.slot_of(call.request);
    FUZZ_CHECK(slot != nullptr && slot->queued);
    FUZZ_CHECK(call.request->response_id == id);
    FUZZ_CHECK(call.request->length == -1 || call.request->length == length);
    FUZZ_CHECK(call.result == slot->result.bytes);
    FUZZ_CHECK(call.length >= 0 && static_cast<size_t>(call.length) <= slot->result.size);
    ++slot->calls;
    ++slot->delivered;
    if (slot->c->kind != Kind::Hook) FUZZ_CHECK(slot->calls == 1);
  }
  calls.clear();
  busy.requeue_answered();
}

// With FUZZ_RECEIVE_STATS set, how often each request got an answer over
// the run (to see what the corpus reaches).
struct Stats {
  ~Stats() {
    if (!std::getenv("FUZZ_RECEIVE_STATS")) return;
    for (const Slot& s : busy.slots)
      if (s.c) std::fprintf(stderr, "%-20s %s %ld\n", s.c->legend, s.queued ? "queued" : "refused", s.delivered);
  }
} stats;

}  // namespace

std::span<const uint8_t> fuzz_hint_bytes() { return fuzz::kFrameHints; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  busy.start();
  for (size_t i = 0; i < size; ++i) {
    const uint32_t before = gps_packet_count();
    FUZZ_CHECK(gps_receive_byte(data[i]) == 0);
    check_calls(gps_packet_count() != before);
  }
  FUZZ_CHECK(gps_packet_count() == fuzz::frame_ends(data, size));
  FUZZ_CHECK(busy.buffers_intact());
  FUZZ_CHECK(busy.latest_copies_intact());
  return 0;
}
