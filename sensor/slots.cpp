// Latest-data slots. The selectors change only inside critical sections, so
// a reader's pin and a commit's decision never interleave; the copy itself
// runs outside, on the half no writer touches while it is pinned.
#include "sensor/slots.h"

#include <cstring>

#include "sensor/core.h"

namespace {
uint8_t slot_storage[GPS_SLOT_COUNT][2][GPS_SLOT_SIZE];
DataSlot slots[GPS_SLOT_COUNT];

DataSlot* slot_at(int16_t slot) { return (slot >= 1 && slot < GPS_SLOT_COUNT) ? &slots[slot] : nullptr; }
int write_index(const DataSlot& s) { return s.write_first.load() ? 0 : 1; }
}  // namespace

void gps_slots_init() {
  CriticalSection cs;
  std::memset(slot_storage, 0, sizeof slot_storage);
  for (int i = 0; i < GPS_SLOT_COUNT; ++i) {
    DataSlot& s = slots[i];
    s.half[0] = slot_storage[i][0];
    s.half[1] = slot_storage[i][1];
    s.write_first = 1;
    s.valid = 0;
    s.readers = 0;
    s.commit_pending = 0;
  }
}

uint8_t* gps_slot_write_buffer(int16_t slot) {
  DataSlot* s = slot_at(slot);
  if (!s) return nullptr;
  // Tick work only: the foreground cannot flip the halves while it runs.
  s->commit_pending = 0;
  return s->half[write_index(*s)];
}

int16_t gps_slot_commit(int16_t slot) {
  DataSlot* s = slot_at(slot);
  if (!s) return 1;
  CriticalSection cs;
  if (s->readers.load() != 0) {
    s->commit_pending = 1;
  } else {
    s->write_first = s->write_first.load() ? 0 : 1;
    s->commit_pending = 0;
    s->valid = 1;
  }
  return 0;
}

const uint8_t* gps_slot_read_begin(int16_t slot) {
  DataSlot* s = slot_at(slot);
  if (!s) return nullptr;
  CriticalSection cs;
  if (!s->valid.load()) return nullptr;
  s->readers.fetch_add(1);
  return s->half[1 - write_index(*s)];
}

void gps_slot_read_end(int16_t slot) {
  DataSlot* s = slot_at(slot);
  if (!s) return;
  CriticalSection cs;
  if (s->readers.load() == 0) return;  // unbalanced end: nothing pinned
  s->readers.fetch_sub(1);
  if (s->commit_pending.load()) gps_slot_commit(slot);
}

const DataSlot* gps_slot_state(int16_t slot) { return slot_at(slot); }
