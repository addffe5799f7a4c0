// The sensor side of the line protocol: big-endian field helpers, the
// DLE/ETX framer with DLE stuffing, and the byte-at-a-time frame reader.
// Written independently of the program's own codecs on purpose, so that a
// wrong reading of a layout on one side cannot hide the same fault on the
// other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace fd::sim {

inline constexpr uint8_t kDle = 0x10;
inline constexpr uint8_t kEtx = 0x03;

using Bytes = std::vector<uint8_t>;

struct Packet {
  uint8_t id = 0;
  Bytes data;
};

// Appends fields in wire order (most significant byte first).
class Writer {
 public:
  // Room for any common packet at once, instead of regrowing byte by byte.
  Writer() { out_.reserve(64); }
  Writer& u8(uint8_t v) { out_.push_back(v); return *this; }
  Writer& u16(uint16_t v) { return be(v, 2); }
  Writer& i16(int16_t v) { return be(static_cast<uint16_t>(v), 2); }
  Writer& u32(uint32_t v) { return be(v, 4); }
  Writer& i32(int32_t v) { return be(static_cast<uint32_t>(v), 4); }
  Writer& f32(float v) { uint32_t b; std::memcpy(&b, &v, 4); return be(b, 4); }
  Writer& f64(double v) { uint64_t b; std::memcpy(&b, &v, 8); return be(b, 8); }
  Writer& raw(std::span<const uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); return *this; }
  Writer& zeros(size_t n) { out_.insert(out_.end(), n, 0); return *this; }
  size_t size() const { return out_.size(); }
  Bytes take() { return std::move(out_); }

 private:
  Writer& be(uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Bytes out_;
};

// Reads wire-order fields at byte offsets; reads past the end give 0.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> d) : d_(d) {}
  uint8_t u8(size_t at) const { return at < d_.size() ? d_[at] : 0; }
  uint16_t u16(size_t at) const { return static_cast<uint16_t>(be(at, 2)); }
  int16_t i16(size_t at) const { return static_cast<int16_t>(be(at, 2)); }
  uint32_t u32(size_t at) const { return static_cast<uint32_t>(be(at, 4)); }
  float f32(size_t at) const { uint32_t b = u32(at); float v; std::memcpy(&v, &b, 4); return v; }
  double f64(size_t at) const { uint64_t b = be(at, 8); double v; std::memcpy(&v, &b, 8); return v; }
  size_t size() const { return d_.size(); }

 private:
  uint64_t be(size_t at, int n) const {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | u8(at + i);
    return v;
  }
  std::span<const uint8_t> d_;
};

// One framed packet: DLE, id, data with every DLE doubled, DLE, ETX.
Bytes frame_packet(uint8_t id, std::span<const uint8_t> data);
// The same frame appended to `out`.
void append_frame(Bytes& out, uint8_t id, std::span<const uint8_t> data);

// Collects frames from a byte stream. A DLE followed by anything but DLE or
// ETX starts a new frame (which resynchronises after noise); bytes outside
// a frame are ignored. Frames longer than kMaxData are cut to kMaxData.
class FrameReader {
 public:
  static constexpr size_t kMaxData = 512;
  std::optional<Packet> feed(uint8_t b);

 private:
  bool dle_ = false;
  bool in_frame_ = false;
  Packet cur_;
};

}  // namespace fd::sim
