// Latest-data slots: 42 double-buffered stores of the newest answer of the
// items 1..41 (slot = item id; slots 8..39 hold the raw measurement of SV
// 1..32, slot = 7 + SV). The tick work writes and commits; foreground readers
// pin the read half while they copy. A commit made while a reader is active
// is deferred to the end of the last reader, so a reader never sees a
// half-written record and the writer never waits.
#pragma once

#include <atomic>
#include <cstdint>

inline constexpr int16_t GPS_SLOT_COUNT = 42;  // slot 0 is never used
inline constexpr int16_t GPS_SLOT_SIZE = 56;   // largest record kept

struct DataSlot {
  uint8_t* half[2];                     // the two buffer halves
  std::atomic<uint8_t> valid;           // a committed copy exists
  std::atomic<uint8_t> readers;         // foreground readers of the read half
  std::atomic<uint8_t> commit_pending;  // a complete copy waits for the readers to leave
  std::atomic<uint8_t> write_first;     // 1: write half is half[0], read half half[1]
};

// Empties every slot (called by gps_open).
void gps_slots_init();

// Writer side (tick work). The write half of `slot`, or null for a number
// outside 1..41; abandons an unpublished copy of that slot.
uint8_t* gps_slot_write_buffer(int16_t slot);
// Publishes the write half, or defers that while readers are active.
// Returns 1 for a bad slot number, else 0.
int16_t gps_slot_commit(int16_t slot);

// Reader side (foreground). Pins and returns the read half, or null for a bad
// number or an empty slot (then nothing stays pinned).
const uint8_t* gps_slot_read_begin(int16_t slot);
// Unpins; runs a deferred commit when the last reader leaves.
void gps_slot_read_end(int16_t slot);

// For tests: the slot's state (null for a bad number).
const DataSlot* gps_slot_state(int16_t slot);
