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
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drivers/comm.h"
#include "fuzz/common/fuzz_target.h"
#include "platform/line.h"
#include "platform/pc.h"
#include "sensor/hooks.h"
#include "sensor/library.h"
#include "sensor/records.h"

namespace {

constexpr int kCom = 2;
constexpr size_t kGuard = 32;
constexpr uint8_t kGuardByte = 0xA5;
constexpr size_t kRecordMax = 640;  // larger than every record and the ephemeris table

static_assert(GPS_EPHEMERIS_TABLE_HEAD + GPS_EPHEMERIS_ENTRY * 32 <= kRecordMax);

// A caller's buffer with guard bytes on both sides.
struct Guarded {
  uint8_t before[kGuard];
  alignas(8) uint8_t bytes[kRecordMax];
  uint8_t after[kGuard];
  size_t size = 0;  // the record's size: bytes beyond it count as outside

  void arm(size_t record_size) {
    size = std::min(record_size, kRecordMax);
    std::fill(std::begin(before), std::end(before), kGuardByte);
    std::fill(bytes, bytes + size, 0);
    std::fill(bytes + size, std::end(bytes), kGuardByte);
    std::fill(std::begin(after), std::end(after), kGuardByte);
  }
  bool intact() const {
    auto clean = [](const uint8_t* p, size_t n) {
      return std::all_of(p, p + n, [](uint8_t b) { return b == kGuardByte; });
    };
    return clean(before, sizeof before) && clean(bytes + size, sizeof bytes - size) &&
           clean(after, sizeof after);
  }
};

enum class Kind { Hook, Query, Command };

// One request of the table: what it asks, with which block, into what.
struct Case {
  const char* legend;
  Kind kind;
  int16_t item;
  size_t result_size;
  std::vector<uint8_t> params;  // copied into the block before each queueing
};

RawPacketBlock raw_block(uint8_t request, uint8_t response, int16_t expected) {
  RawPacketBlock b{};
  b.header = {request, response, 0, expected};
  return b;
}
SuperPacketRequest super_block(uint8_t sub_id, int16_t reply) {
  SuperPacketRequest b{};
  b.send_length = 1;
  b.reply_length = reply;
  b.data[0] = sub_id;
  return b;
}
template <typename T>
std::vector<uint8_t> block(const T& v) {
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  return {p, p + sizeof v};
}
std::vector<uint8_t> page_request(uint8_t type, uint8_t sv) { return {PAGE_OP_REQUEST, type, sv, 0}; }

std::vector<Case> make_cases() {
  SystemDataPage load{};
  load.operation = PAGE_OP_PAGE;
  load.page_type = PAGE_UTC;
  load.body_length = static_cast<uint8_t>(page_body_length(PAGE_UTC));
  std::vector<Case> c = {
      // Hooks: every matching packet.
      {"hook position", Kind::Hook, ITEM_HOOK_POSITION_LLA, sizeof(PositionRecord), {}},
      {"hook xyz", Kind::Hook, ITEM_HOOK_POSITION_XYZ, sizeof(XyzPositionRecord), {}},
      {"hook velocity", Kind::Hook, ITEM_HOOK_VELOCITY, sizeof(VelocityRecord), {}},
      {"hook raw", Kind::Hook, ITEM_HOOK_RAW_MEASUREMENT, sizeof(RawMeasurementRecord), {}},
      {"hook ephemeris", Kind::Hook, ITEM_HOOK_EPHEMERIS_STATUS, sizeof(EphemerisStatusRecord), {}},
      {"hook selection", Kind::Hook, ITEM_HOOK_SAT_SELECTION, sizeof(SatelliteSelectionRecord), {}},
      {"hook time", Kind::Hook, ITEM_HOOK_GPS_TIME, sizeof(GpsTimeRecord), {}},
      {"hook almanac", Kind::Hook, ITEM_HOOK_ALMANAC_PAGE, sizeof(SatelliteAlmanacRecord), {}},
      {"hook extended fix", Kind::Hook, ITEM_HOOK_FIX_EXTENDED, sizeof(ExtendedFixRecord), {}},
      {"hook any 0x8F/64", Kind::Hook, ITEM_HOOK_ANY_PACKET, sizeof(RawPacketRecord),
       block(raw_block(0, 0x8F, 64))},
      {"hook any 0x5C/any", Kind::Hook, ITEM_HOOK_ANY_PACKET, sizeof(RawPacketRecord),
       block(raw_block(0, 0x5C, -1))},
      // Queries: one answer each, queued again after it came.
      {"query time", Kind::Query, ITEM_QUERY_GPS_TIME, sizeof(GpsTimeRecord), {}},
      {"query levels", Kind::Query, ITEM_QUERY_SIGNAL_LEVELS, sizeof(SignalLevelsRecord), {}},
      {"query tracking", Kind::Query, ITEM_QUERY_TRACKING, sizeof(TrackingStatusRecord), {0}},
      {"query health", Kind::Query, ITEM_QUERY_HEALTH, sizeof(ReceiverHealthRecord), {}},
      {"query machine", Kind::Query, ITEM_QUERY_MACHINE_STATUS, sizeof(MachineStatusRecord), {}},
      {"query raw", Kind::Query, ITEM_QUERY_RAW_MEASUREMENT, sizeof(RawMeasurementRecord), {0}},
      {"query ephemeris", Kind::Query, ITEM_QUERY_EPHEMERIS_STATUS, sizeof(EphemerisStatusRecord), {0}},
      {"query selection", Kind::Query, ITEM_QUERY_SAT_SELECTION, sizeof(SatelliteSelectionRecord), {}},
      // Commands with a callback: the answer kinds of the settings.
      {"set time", Kind::Command, ITEM_SET_GPS_TIME, sizeof(SetTimeReplyRecord), std::vector<uint8_t>(6)},
      {"load page", Kind::Command, ITEM_SYSTEM_DATA, sizeof(SystemDataPage), block(load)},
      {"operating", Kind::Command, ITEM_OPERATING_PARAMS, sizeof(OperatingParametersRecord),
       std::vector<uint8_t>(sizeof(OperatingParametersRecord))},
      {"sat enable", Kind::Command, ITEM_SAT_ENABLE, sizeof(SatelliteEnableRecord), {0, 1}},
      {"filter", Kind::Command, ITEM_FILTER_PARAMS, sizeof(FilterParametersRecord), {}},
      {"altitude filter", Kind::Command, ITEM_ALTITUDE_FILTER, sizeof(AltitudeFilterRecord), {}},
      {"solution mode", Kind::Command, ITEM_SOLUTION_MODE, 1, {}},
      {"io options", Kind::Command, ITEM_IO_OPTIONS, sizeof(IoOptionsRecord), {2, 0, 3, 1}},
      {"super 0xAB/17", Kind::Command, ITEM_SUPER_REQUEST, kRawPacketMax, block(super_block(0xAB, 17))},
      {"super 0x20/56", Kind::Command, ITEM_SUPER_REQUEST, kRawPacketMax, block(super_block(0x20, 56))},
      {"raw 0x1F->0x45", Kind::Command, ITEM_RAW_PACKET, sizeof(RawPacketRecord),
       block(raw_block(0x1F, 0x45, 10))},
  };
  for (uint8_t type = PAGE_ALMANAC; type <= PAGE_EPHEMERIS; ++type)
    c.push_back({"query page", Kind::Query, ITEM_QUERY_SYSTEM_DATA, sizeof(SystemDataPage),
                 page_request(type, 1)});
  return c;
}

// A queued request with its block and buffer.
struct Slot {
  const Case* c = nullptr;
  DataRequest request{};
  std::array<uint8_t, sizeof(SystemDataPage) + sizeof(RawPacketBlock)> params{};
  Guarded result;
  bool queued = false;
  int calls = 0;       // callbacks since it was last queued
  long delivered = 0;  // callbacks over the whole run
};

// A callback seen while a byte was being taken.
struct Call {
  DataRequest* request;
  void* result;
  int16_t length;
};

std::vector<Case> cases;
std::vector<Slot> slots;
std::vector<Call> calls;
PcMemLine* line = nullptr;

// The ready-made hooks' targets.
uint16_t position_count, velocity_count;
uint32_t raw_mask, almanac_mask;
uint8_t ephemeris_new, ephemeris_hold, ephemeris_overrun;
Guarded ephemeris_table;
EphemerisWatch watch;

void on_delivery(int16_t, void* result, int16_t length, DataRequest* request) {
  calls.push_back({request, result, length});
}

void drain_line() {
  uint8_t sink[512];
  while (line->read(sink, sizeof sink) > 0) {
  }
}

void queue(Slot& s) {
  const Case& c = *s.c;
  std::copy(c.params.begin(), c.params.end(), s.params.begin());
  s.request = DataRequest{};
  s.request.item = c.item;
  s.request.params = c.params.empty() ? nullptr : s.params.data();
  s.request.result = s.result.bytes;
  s.request.callback = on_delivery;
  s.request.user = &s;
  DataRequest* handle = nullptr;
  const int16_t status = c.kind == Kind::Hook    ? gps_hook(&s.request, &handle)
                         : c.kind == Kind::Query ? gps_query_async(&s.request, &handle)
                                                 : gps_command(&s.request, &handle);
  s.queued = status == 0;
  s.calls = 0;
  drain_line();
}

void start_library() {
  static bool once = false;
  if (!once) {
    once = true;
    pc_reset();
    line = pc_com_attach_memory(kCom);
    cases = make_cases();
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
  ephemeris_table.arm(GPS_EPHEMERIS_TABLE_HEAD + GPS_EPHEMERIS_ENTRY * 32);
  ephemeris_hold = 0;
  watch = {&ephemeris_new, &ephemeris_hold, &ephemeris_overrun, ephemeris_table.bytes};
  gps_hook_position(&position_count);
  gps_hook_velocity(&velocity_count);
  gps_hook_raw_data(&raw_mask);
  gps_hook_almanac(&almanac_mask);
  gps_hook_ephemeris(&watch);
}

// The id and length the frame that just ended was routed with.
void routed(uint8_t* id, int16_t* length) {
  *id = gps_last_packet_id();
  *length = gps_last_packet_length();
  if (!fd::kEdition106 && *id == 0x44 && *length == 21) {  // read as a 0x6D
    *id = 0x6D;
    *length = 32;
  }
}

void check_calls(bool frame_ended) {
  if (calls.empty()) return;
  FUZZ_CHECK(frame_ended);
  uint8_t id;
  int16_t length;
  routed(&id, &length);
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

void read_latest_copies() {
  for (int16_t item = GPS_LATEST_FIRST; item <= GPS_LATEST_LAST; ++item) {
    Guarded out;
    out.arm(sizeof(RawMeasurementRecord) > sizeof(ExtendedFixRecord) ? sizeof(RawMeasurementRecord)
                                                                       : sizeof(ExtendedFixRecord));
    uint8_t sv = 1;
    DataRequest r{};
    r.item = item;
    r.params = &sv;
    r.result = out.bytes;
    gps_get_data(&r);
    FUZZ_CHECK(out.intact());
    drain_line();
  }
}

// Frame ends as the line shows them: DLE ETX where the DLE is not the
// second of a doubled pair.
uint32_t frame_ends(const uint8_t* data, size_t size) {
  uint32_t ends = 0;
  bool dle = false;
  for (size_t i = 0; i < size; ++i) {
    if (dle && data[i] == 0x03) ++ends;
    dle = !dle && data[i] == 0x10;
  }
  return ends;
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

constexpr uint8_t kHints[] = {0x10, 0x03, 0x10, 0x44, 0x6D, 0x84, 0x56, 0x41, 0x46, 0x4B, 0x47,
                              0x58, 0x5C, 0x5A, 0x5B, 0x40, 0x8F, 0x4E, 0x45, 0x4C, 0x55, 0x59,
                              0x72, 0x74, 0x76, 0x83, 0x20, 0xAB, 0x02, 0x01, 0xFF, 0x00};

}  // namespace

std::span<const uint8_t> fuzz_hint_bytes() { return kHints; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  start_library();
  for (size_t i = 0; i < size; ++i) {
    const uint32_t before = gps_packet_count();
    FUZZ_CHECK(gps_receive_byte(data[i]) == 0);
    check_calls(gps_packet_count() != before);
  }
  FUZZ_CHECK(gps_packet_count() == frame_ends(data, size));
  for (const Slot& s : slots) FUZZ_CHECK(s.result.intact());
  FUZZ_CHECK(ephemeris_table.intact());
  read_latest_copies();
  return 0;
}
