// The tests' own reading of the line: an unframer and big-endian field
// readers written apart from the simulator's, so both cannot share a fault.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace simtest {

using Bytes = std::vector<uint8_t>;

struct Frame {
  uint8_t id = 0;
  Bytes data;
};

// Splits a byte stream into frames; text outside frames and a frame
// restarted by DLE + id are dropped.
inline std::vector<Frame> unframe(const Bytes& in) {
  std::vector<Frame> out;
  Frame cur;
  bool open = false;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != 0x10) {
      if (open) cur.data.push_back(in[i]);
      continue;
    }
    if (++i >= in.size()) break;
    uint8_t next = in[i];
    if (next == 0x10) {
      if (open) cur.data.push_back(0x10);
    } else if (next == 0x03) {
      if (open) out.push_back(cur);
      open = false;
    } else {
      cur = Frame{next, {}};
      open = true;
    }
  }
  return out;
}

inline Bytes frame(uint8_t id, const Bytes& data) {
  Bytes f{0x10, id};
  for (uint8_t b : data) {
    f.push_back(b);
    if (b == 0x10) f.push_back(0x10);
  }
  f.push_back(0x10);
  f.push_back(0x03);
  return f;
}

struct Be {
  const Bytes& d;
  uint64_t at(size_t o, int n) const {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | d.at(o + i);
    return v;
  }
  uint8_t u8(size_t o) const { return d.at(o); }
  int16_t i16(size_t o) const { return static_cast<int16_t>(at(o, 2)); }
  uint32_t u32(size_t o) const { return static_cast<uint32_t>(at(o, 4)); }
  float f32(size_t o) const { uint32_t b = u32(o); float f; std::memcpy(&f, &b, 4); return f; }
  double f64(size_t o) const { uint64_t b = at(o, 8); double f; std::memcpy(&f, &b, 8); return f; }
};

inline void put_f32(Bytes& b, float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(u >> (8 * i)));
}
inline void put_i16(Bytes& b, int16_t v) {
  b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

}  // namespace simtest
