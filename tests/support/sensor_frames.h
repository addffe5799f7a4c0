// Packets as the sensor puts them on the line, for tests that play the sensor
// or check what the library sent.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "sensor/library.h"

namespace fdtest {

// The frame of packet `id` with `data`: DLE, id, the data with every DLE
// doubled (the id never is), DLE ETX.
inline std::vector<uint8_t> frame(uint8_t id, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out{0x10, id};
  for (uint8_t b : data) {
    if (b == 0x10) out.push_back(0x10);
    out.push_back(b);
  }
  out.insert(out.end(), {0x10, 0x03});
  return out;
}

// Appends `value` big-endian, as the sensor sends its fields.
template <typename T>
void put_be(std::vector<uint8_t>& out, T value) {
  uint8_t raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));
  for (size_t i = sizeof(T); i-- > 0;) out.push_back(raw[i]);
}

// Offers `bytes` to gps_receive_byte as the tick work would; expects each
// taken.
inline void feed(const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes) ASSERT_EQ(gps_receive_byte(b), 0);
}

}  // namespace fdtest
