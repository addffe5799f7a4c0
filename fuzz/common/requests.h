// The library kept busy the way the program keeps it, for the targets that
// feed it line bytes: a table of requests of every answer kind (standing
// hooks, asynchronous queries, commands with callbacks, page requests),
// each with its own guarded result buffer, and the ready-made hooks.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/common/fuzz_target.h"
#include "platform/pc/line.h"
#include "sensor/hooks.h"
#include "sensor/library.h"
#include "sensor/records.h"

namespace fuzz {

inline constexpr size_t kGuard = 32;
inline constexpr uint8_t kGuardByte = 0xA5;
inline constexpr size_t kRecordMax = 640;  // larger than every record and the ephemeris table

// A caller's buffer with guard bytes on both sides.
struct Guarded {
  uint8_t before[kGuard];
  alignas(8) uint8_t bytes[kRecordMax];
  uint8_t after[kGuard];
  size_t size = 0;  // the record's size: bytes beyond it count as outside

  void arm(size_t record_size);
  bool intact() const;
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

// Every request kind of this edition.
std::vector<Case> request_cases();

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

// Queues the slot's request afresh (block copied in, calls counted from 0),
// with `callback` and the slot as its user pointer.
void queue(Slot& s, GpsCallback callback);

// The ready-made hooks' targets, hooked by `hook`; intact() checks the
// ephemeris table's guard bytes.
struct ReadyHooks {
  uint16_t position_count, velocity_count;
  uint32_t raw_mask, almanac_mask;
  uint8_t ephemeris_new, ephemeris_hold, ephemeris_overrun;
  Guarded ephemeris_table;
  EphemerisWatch watch;

  void hook();
  bool intact() const { return ephemeris_table.intact(); }
};

// Turns the id and length of a frame as read into those it is routed
// with (edition 1.08 reads a 21-byte 0x44 as a 0x6D).
void routed(uint8_t* id, int16_t* length);

// The library on COM2 over an in-memory line, opened afresh for each input
// with every request of the table queued (callbacks to `callback`, the
// slot as user pointer) and the ready-made hooks on.
struct BusyLibrary {
  explicit BusyLibrary(GpsCallback c) : callback(c) {}

  GpsCallback callback;
  PcMemLine* line = nullptr;
  std::vector<Case> cases;
  std::vector<Slot> slots;
  ReadyHooks ready;

  // The first call resets the machine and attaches the line.
  void start();
  // Takes what the library sent off the line.
  void drain();
  void queue(Slot& s);
  // Answered one-shot requests go back in the queue for the next answer.
  void requeue_answered();
  // The slot a callback's request belongs to, or null.
  Slot* slot_of(const DataRequest* request);
  // Reads every latest copy into a guarded buffer (a copy not stored yet
  // may ask the sensor); false when one wrote outside its buffer.
  bool latest_copies_intact();
  // Every result buffer and the ephemeris table unharmed.
  bool buffers_intact() const;
};

}  // namespace fuzz
