// Shared helpers of the codec tests: field lists written like the packet
// tables ("f1 s5 d17"), byte patterns, and delivery of one packet to one
// request through the library's own delivery step.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "sensor/items.h"
#include "sensor/library.h"

namespace codec_test {

using Bytes = std::vector<uint8_t>;

struct Field {
  int offset;
  int width;
};

// "f1 s5 l8 d17": float at 1, short at 5, long at 8, double at 17.
inline std::vector<Field> fields(const char* list) {
  std::vector<Field> out;
  std::istringstream in(list);
  std::string word;
  while (in >> word) {
    const int width = word[0] == 's' ? 2 : word[0] == 'd' ? 8 : 4;
    out.push_back({std::stoi(word.substr(1)), width});
  }
  return out;
}

// size bytes 1, 2, 3, ... (every byte distinct up to 255).
inline Bytes pattern(size_t size, uint8_t first = 1) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(first + i);
  return b;
}

// What a little-endian host makes of `wire`: each listed field reversed.
inline Bytes reversed(Bytes wire, const std::vector<Field>& list) {
  for (const Field& f : list) {
    for (int i = 0; i < f.width / 2; ++i) std::swap(wire[f.offset + i], wire[f.offset + f.width - 1 - i]);
  }
  return wire;
}

// True when all `n` bytes at `p` are `v`.
inline bool all_are(const uint8_t* p, size_t n, uint8_t v) {
  return std::all_of(p, p + n, [v](uint8_t b) { return b == v; });
}

inline Bytes bytes_of(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  return Bytes(b, b + n);
}

// Big-endian field writers for building packets by value.
inline void put_be(Bytes& b, size_t at, const void* value, size_t width) {
  const auto* v = static_cast<const uint8_t*>(value);
  for (size_t i = 0; i < width; ++i) b[at + i] = v[width - 1 - i];
}
inline void put_float(Bytes& b, size_t at, float v) { put_be(b, at, &v, 4); }
inline void put_double(Bytes& b, size_t at, double v) { put_be(b, at, &v, 8); }
inline void put_short(Bytes& b, size_t at, int16_t v) { put_be(b, at, &v, 2); }

template <typename T>
T read_at(const void* record, size_t offset) {
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof v);
  return v;
}

struct Delivery {
  int calls = 0;
  int16_t status = 1;
  int16_t produced = -1;
  bool still_queued = false;
};

inline void record_delivery(GpsStatus status, void*, int16_t length, DataRequest* r) {
  auto* d = static_cast<Delivery*>(r->user);
  ++d->calls;
  d->status = status;
  d->produced = length;
}

// Offers `packet` (as packet id `id`) to a one-shot request of `item` that
// accepts any length, the way routing offers it. The data lives in a buffer
// of exactly the packet's length, so a read past it is caught.
inline Delivery deliver(int16_t item, uint8_t id, const Bytes& packet, void* result,
                        void* params = nullptr) {
  Delivery d;
  DataRequest r{};
  r.length = -1;
  r.type = GPS_REQ_CALLBACK;
  r.response_id = id;
  r.item = item;
  r.params = params;
  r.result = result;
  r.callback = record_delivery;
  r.user = &d;
  gps_pending_add(item, &r);
  std::vector<uint8_t> data(packet);
  gps_deliver(item, id, data.data(), static_cast<int16_t>(data.size()));
  d.still_queued = gps_pending_remove(&r) != nullptr;
  return d;
}

// Every test starts from a freshly opened library.
class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gps_sleep();
    ASSERT_EQ(gps_open(), 0);
  }
};

}  // namespace codec_test
