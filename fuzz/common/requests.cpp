/*
 * Builds a table of requests and keeps them pending in the library while a target feeds it bytes.
 * start opens the library over an in-memory line, ties each table entry to a slot holding its
 * request, parameter copy and guarded buffer, and queues them all. A target's callback then finds
 * its slot with slot_of, and requeue_answered puts answered one-shot requests back. Slots point
 * into cases and requests point into slots, so neither vector may change size after the first
 * start. The two intact checks tell whether writes stayed inside their buffers.
 */
#include "fuzz/common/requests.h"

#include "drivers/comm.h"
#include "platform/edition.h"
#include "platform/pc/pc.h"

namespace fuzz {
namespace {

// An expected length of -1 accepts any length, as the 0x5C hook case uses it; the hook cases also
// pass 0 as the request id.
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
// Copies the object's raw memory, so T has to be a plain struct without pointers or owned storage.
template <typename T>
std::vector<uint8_t> block(const T& v) {
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  return {p, p + sizeof v};
}
std::vector<uint8_t> page_request(uint8_t type, uint8_t sv) { return {PAGE_OP_REQUEST, type, sv, 0}; }

constexpr int kCom = 2;

bool clean(const uint8_t* p, size_t n) {
  return std::all_of(p, p + n, [](uint8_t b) { return b == kGuardByte; });
}

}  // namespace

// arm cuts larger sizes down to kRecordMax without a word, so a table that outgrew the buffer has
// to be caught here at build time.
static_assert(GPS_EPHEMERIS_TABLE_HEAD + GPS_EPHEMERIS_ENTRY * 32 <= kRecordMax);

// Zeroes the record's part and fills the rest with the guard byte. A 64-byte record leaves bytes
// 64 to 639 as guard, besides the 32 on either side, so even an overrun of one byte lands on a
// guard.
void Guarded::arm(size_t record_size) {
  size = std::min(record_size, kRecordMax);
  std::fill(std::begin(before), std::end(before), kGuardByte);
  std::fill(bytes, bytes + size, 0);
  std::fill(bytes + size, std::end(bytes), kGuardByte);
  std::fill(std::begin(after), std::end(after), kGuardByte);
}

bool Guarded::intact() const {
  return clean(before, sizeof before) && clean(bytes + size, sizeof bytes - size) &&
         clean(after, sizeof after);
}

std::vector<Case> request_cases() {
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
  // Both end types are included, each asked for sv 1.
  for (uint8_t type = PAGE_ALMANAC; type <= PAGE_EPHEMERIS; ++type)
    c.push_back({"query page", Kind::Query, ITEM_QUERY_SYSTEM_DATA, sizeof(SystemDataPage),
                 page_request(type, 1)});
  return c;
}

// Used for the first queueing and for every later one. The result buffer is not armed again here,
// so damage from an earlier answer still shows in buffers_intact.
void queue(Slot& s, GpsCallback callback) {
  const Case& c = *s.c;
  // The copy is unchecked: a new case's block must fit the slot's params array.
  std::copy(c.params.begin(), c.params.end(), s.params.begin());
  s.request = DataRequest{};
  s.request.item = c.item;
  s.request.params = c.params.empty() ? nullptr : s.params.data();
  s.request.result = s.result.bytes;
  s.request.callback = callback;
  s.request.user = &s;
  DataRequest* handle = nullptr;
  const int16_t status = c.kind == Kind::Hook    ? gps_hook(&s.request, &handle)
                         : c.kind == Kind::Query ? gps_query_async(&s.request, &handle)
                                                 : gps_command(&s.request, &handle);
  // A refused request does not stop the run; the slot is just marked as not queued.
  s.queued = status == 0;
  s.calls = 0;
}

// The library is handed the addresses of these members, so the object must stay in place while the
// hooks are on. The table is armed before its address goes into watch.
void ReadyHooks::hook() {
  ephemeris_table.arm(GPS_EPHEMERIS_TABLE_HEAD + GPS_EPHEMERIS_ENTRY * 32);
  ephemeris_hold = 0;
  watch = {&ephemeris_new, &ephemeris_hold, &ephemeris_overrun, ephemeris_table.bytes};
  gps_hook_position(&position_count);
  gps_hook_velocity(&velocity_count);
  gps_hook_raw_data(&raw_mask);
  gps_hook_almanac(&almanac_mask);
  gps_hook_ephemeris(&watch);
}

// With edition 1.06 off, id 0x44 with length 21 becomes 0x6D with length 32; a 0x44 of another
// length stays as it is.
void routed(uint8_t* id, int16_t* length) {
  if (!fd::kEdition106 && *id == 0x44 && *length == 21) {
    *id = 0x6D;
    *length = 32;
  }
}

void BusyLibrary::start() {
  // A null line marks the first call. The slots get their final number here, before requests hold
  // addresses into them.
  if (!line) {
    pc_reset();
    line = pc_com_attach_memory(kCom);
    cases = request_cases();
    slots.resize(cases.size());
  }
  // Closes what the previous input left open. These results are ignored, while a failed open or
  // wake below stops the run.
  gps_sleep();
  gps_comm_close();
  FUZZ_CHECK(gps_open() == 0);
  FUZZ_CHECK(gps_comm_open(kCom) >= 0);
  gps_hooks_reset_for_test();
  FUZZ_CHECK(gps_wake() == 0);
  for (size_t i = 0; i < slots.size(); ++i) {
    slots[i].c = &cases[i];
    slots[i].result.arm(cases[i].result_size);
    queue(slots[i]);
  }
  ready.hook();
}

void BusyLibrary::drain() {
  uint8_t sink[512];
  while (line->read(sink, sizeof sink) > 0) {
  }
}

void BusyLibrary::queue(Slot& s) {
  // The qualifier is needed because the member of the same name hides the free function.
  fuzz::queue(s, callback);
  drain();
}

// Relies on the target's callback to raise calls, since nothing here does. Hooks are skipped
// because they stay in place after a delivery.
void BusyLibrary::requeue_answered() {
  for (Slot& s : slots) {
    if (s.c->kind != Kind::Hook && s.calls > 0) {
      // An answered request must be gone from the library before queue overwrites it.
      FUZZ_CHECK(gps_cancel(&s.request) == nullptr);
      queue(s);
    }
  }
}

// The user pointer is compared with the slot range before it is dereferenced, and the last test
// rejects a pointer that does not match the slot's own request.
Slot* BusyLibrary::slot_of(const DataRequest* request) {
  auto* slot = static_cast<Slot*>(request->user);
  const bool ours = slot >= slots.data() && slot < slots.data() + slots.size() && request == &slot->request;
  return ours ? slot : nullptr;
}

bool BusyLibrary::latest_copies_intact() {
  bool intact = true;
  // Keeps going after a failure, so each item is still read; the status of the read is not looked
  // at.
  for (int16_t item = GPS_LATEST_FIRST; item <= GPS_LATEST_LAST; ++item) {
    Guarded out;
    out.arm(std::max(sizeof(RawMeasurementRecord), sizeof(ExtendedFixRecord)));
    uint8_t sv = 1;
    DataRequest r{};
    r.item = item;
    r.params = &sv;
    r.result = out.bytes;
    gps_get_data(&r);
    drain();
    intact = intact && out.intact();
  }
  return intact;
}

// Meaningful only after start, which arms the guards it looks at.
bool BusyLibrary::buffers_intact() const {
  return ready.intact() && std::all_of(slots.begin(), slots.end(), [](const Slot& s) { return s.result.intact(); });
}

}  // namespace fuzz
