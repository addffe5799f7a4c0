/*
 * Encodes packets into delimited frames and decodes them with a state machine that keeps its place
 * between calls, so input may be split at any byte.
 */
#include "sim/wire.h"

namespace fd::sim {

Bytes frame_packet(uint8_t id, std::span<const uint8_t> data) {
  Bytes f;
  // Worst case: each data byte is a DLE and doubles, plus four framing bytes.
  f.reserve(data.size() * 2 + 4);
  append_frame(f, id, data);
  return f;
}

void append_frame(Bytes& out, uint8_t id, std::span<const uint8_t> data) {
  out.push_back(kDle);
  out.push_back(id);
  for (uint8_t b : data) {
    if (b == kDle) out.push_back(kDle);
    out.push_back(b);
  }
  out.push_back(kDle);
  out.push_back(kEtx);
}

std::optional<Packet> FrameReader::feed(uint8_t b) {
  if (!dle_) {
    if (b == kDle) {
      dle_ = true;
    } else if (in_frame_ && cur_.data.size() < kMaxData) {
      cur_.data.push_back(b);
    }
    return std::nullopt;
  }
  dle_ = false;
  if (b == kDle) {
    if (in_frame_ && cur_.data.size() < kMaxData) cur_.data.push_back(kDle);
    return std::nullopt;
  }
  if (b == kEtx) {
    if (!in_frame_) return std::nullopt;
    in_frame_ = false;
    Packet done = std::move(cur_);
    cur_ = Packet{};
    return done;
  }
  // Also reached inside a frame: the unfinished packet is then dropped, never returned.
  in_frame_ = true;
  cur_.id = b;
  cur_.data.clear();
  return std::nullopt;
}

}  // namespace fd::sim
