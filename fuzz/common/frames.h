// What the targets that feed line bytes know about frames.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

// Frame ends as the line shows them: DLE ETX where the DLE is not the
// second of a doubled pair.
inline uint32_t frame_ends(const uint8_t* data, size_t size) {
  uint32_t ends = 0;
  bool dle = false;
  for (size_t i = 0; i < size; ++i) {
    if (dle && data[i] == 0x03) ++ends;
    dle = !dle && data[i] == 0x10;
  }
  return ends;
}

// Bytes the mutations insert more often: DLE, ETX and the packet ids.
inline constexpr uint8_t kFrameHints[] = {0x10, 0x03, 0x10, 0x44, 0x6D, 0x84, 0x56, 0x41, 0x46, 0x4B, 0x47,
                                          0x58, 0x5C, 0x5A, 0x5B, 0x40, 0x8F, 0x4E, 0x45, 0x4C, 0x55, 0x59,
                                          0x72, 0x74, 0x76, 0x83, 0x20, 0xAB, 0x02, 0x01, 0xFF, 0x00};

}  // namespace fuzz
