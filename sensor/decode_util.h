// Bounds of the packet a decoder is handed: every copy out of the packet goes
// through here, so no count inside a packet can carry a decoder past its data.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "sensor/wire.h"

// Fills `size` bytes of a record from the packet of `length` bytes: what
// the packet has, zero beyond it, so nothing of an earlier packet survives
// in the record.
inline void copy_from_packet(uint8_t* record, const uint8_t* data, int16_t length, int16_t size) {
  if (size <= 0) return;
  const int16_t have = std::clamp<int16_t>(length, 0, size);
  gps_copy_bytes(record, data, have);
  std::memset(record + have, 0, static_cast<size_t>(size - have));
}
