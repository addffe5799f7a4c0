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

#include "drivers/comm.h"
#include "fuzz/common/frames.h"
#include "fuzz/common/fuzz_target.h"
#include "fuzz/common/requests.h"
#include "platform/line.h"
#include "platform/pc.h"

namespace {

using fuzz::Kind;
using fuzz::Slot;

constexpr int kCom = 2;

// A callback seen while a byte was being taken.
struct Call {
  DataRequest* request;
  void* result;
  int16_t length;
};

std::vector<fuzz::Case> cases;
std::vector<Slot> slots;
std::vector<Call> calls;
fuzz::ReadyHooks ready;
PcMemLine* line = nullptr;

void on_delivery(int16_t, void* result, int16_t length, DataRequest* request) {
  calls.push_back({request, result, length});
}

void drain_line() {
  uint8_t sink[512];
  while (line->read(sink, sizeof sink) > 0) {
  }
}

void queue(Slot& s) {
  fuzz::queue(s, on_delivery);
  drain_line();
}

void start_library() {
  static bool once = false;
  if (!once) {
    once = true;
    pc_reset();
    line = pc_com_attach_memory(kCom);
    cases = fuzz::request_cases();
    slots.resize(cases.size());
  }
  gps_sleep();
  gps_comm_close();
  FUZZ_CHECK(gps_open() == 0);
  gps_comm_open(kCom);
  gps_hooks_reset_for_test();
  FUZZ_CHECK(gps_wake() == 0);
  for (size_t i = 0; i < slots.size(); ++i) {
    slots[i].c = &cases[i];
    slots[i].result.arm(cases[i].result_size);
    queue(slots[i]);
  }
  ready.hook();
}

void check_calls(bool frame_ended) {
  if (calls.empty()) return;
  FUZZ_CHECK(frame_ended);
  uint8_t id = gps_last_packet_id();
  int16_t length = gps_last_packet_length();
  fuzz::routed(&id, &length);
  for (const Call& call : calls) {
    auto* slot = static_cast<Slot*>(call.request->user);
    FUZZ_CHECK(slot >= slots.data() && slot < slots.data() + slots.size());
    FUZZ_CHECK(call.request == &slot->request);
    FUZZ_CHECK(slot->queued);
    FUZZ_CHECK(call.request->response_id == id);
    FUZZ_CHECK(call.request->length == -1 || call.request->length == length);
    FUZZ_CHECK(call.result == slot->result.bytes);
    FUZZ_CHECK(call.length >= 0 && static_cast<size_t>(call.length) <= slot->result.size);
    ++slot->calls;
    ++slot->delivered;
    if (slot->c->kind != Kind::Hook) FUZZ_CHECK(slot->calls == 1);
  }
  calls.clear();
  // Answered one-shot requests go back in the queue for the next answer.
  for (Slot& s : slots) {
    if (s.c->kind != Kind::Hook && s.calls > 0) {
      FUZZ_CHECK(gps_cancel(&s.request) == nullptr);
      queue(s);
    }
  }
}

// With FUZZ_RECEIVE_STATS set, how often each request got an answer over
// the run (to see what the corpus reaches).
struct Stats {
  ~Stats() {
    if (!std::getenv("FUZZ_RECEIVE_STATS")) return;
    for (const Slot& s : slots)
      if (s.c) std::fprintf(stderr, "%-20s %s %ld\n", s.c->legend, s.queued ? "queued" : "refused", s.delivered);
  }
} stats;

}  // namespace

std::span<const uint8_t> fuzz_hint_bytes() { return fuzz::kFrameHints; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  start_library();
  for (size_t i = 0; i < size; ++i) {
    const uint32_t before = gps_packet_count();
    FUZZ_CHECK(gps_receive_byte(data[i]) == 0);
    check_calls(gps_packet_count() != before);
  }
  FUZZ_CHECK(gps_packet_count() == fuzz::frame_ends(data, size));
  for (const Slot& s : slots) FUZZ_CHECK(s.result.intact());
  FUZZ_CHECK(ready.intact());
  FUZZ_CHECK(fuzz::latest_copies_intact(drain_line));
  return 0;
}
