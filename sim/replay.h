// Replay of a recorded byte stream at a fixed rate, on a clock its owner
// advances: fixdesk-sim --replay plays a receiver capture on the line as
// the receiver sent it, answering nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "sim/wire.h"

namespace fd::sim {

// 9600 baud with a start bit, 8 data bits, parity and a stop bit: 11 bits a byte.
inline constexpr double kLineBytesPerSecond = 873;

// The whole file at `path`. False with a message in `error` when it cannot
// be read or is empty (`out` then holds nothing).
bool load_recording(const std::string& path, Bytes& out, std::string& error);

class Replay {
 public:
  // Bytes fall due in chunks every kChunkMs: the line's rate without waking
  // for every byte.
  static constexpr int64_t kChunkMs = 200;

  // `data` must not be empty; `bytes_per_s` > 0.
  Replay(Bytes data, bool loop, double bytes_per_s);

  // The bytes due by `now_ms` (replay clock, from 0) and not sent yet, up
  // to the end of the recording; a looped replay goes on from its start on
  // the next call. Empty when nothing is due.
  std::span<const uint8_t> due(int64_t now_ms) const;
  // `n` bytes of the last due() went out.
  void sent(size_t n);
  // When more bytes fall due after those sent so far; empty once the whole
  // recording has gone out (never with loop).
  std::optional<int64_t> next_due_ms() const;
  uint64_t total_sent() const { return sent_; }
  bool done() const { return !loop_ && sent_ >= data_.size(); }
  size_t size() const { return data_.size(); }

 private:
  uint64_t allowed(int64_t now_ms) const;

  Bytes data_;
  bool loop_;
  double rate_;
  uint64_t sent_ = 0;
};

}  // namespace fd::sim
