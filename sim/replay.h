// Replay of a recorded byte stream at a fixed rate, on a clock its owner
// advances: fixdesk-sim --replay plays a receiver capture on the line as
// the receiver sent it, answering nothing. A recording is read from its
// file a window at a time, as its bytes fall due, so a capture of any
// length (or an input without end) costs the same memory.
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

// Opens the recording at `path` for reading (-1 with a message in `error`
// when it cannot be read, is a directory or is an empty file).
int open_recording(const std::string& path, std::string& error);

// The whole file at `path`. False with a message in `error` when it cannot
// be read or is empty (`out` then holds nothing).
bool load_recording(const std::string& path, Bytes& out, std::string& error);

class Replay {
 public:
  // Bytes fall due in chunks every kChunkMs: the line's rate without waking
  // for every byte.
  static constexpr int64_t kChunkMs = 200;
  // The most of a recording's file held at a time.
  static constexpr size_t kWindow = 65536;

  // A recording held in memory; `data` must not be empty; `bytes_per_s` > 0.
  Replay(Bytes data, bool loop, double bytes_per_s);
  // A recording read from `fd` (owned) as its bytes fall due. A loop reads
  // it again from its start (one that cannot be read again ends).
  Replay(int fd, bool loop, double bytes_per_s);
  ~Replay();
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  // The bytes due by `now_ms` (replay clock, from 0) and not sent yet, up
  // to the end of the recording; a looped replay goes on from its start on
  // the next call. Empty when nothing is due.
  std::span<const uint8_t> due(int64_t now_ms);
  // `n` bytes of the last due() went out.
  void sent(size_t n);
  // When more bytes fall due after those sent so far; empty once the whole
  // recording has gone out (never with loop).
  std::optional<int64_t> next_due_ms() const;
  uint64_t total_sent() const { return sent_; }
  bool done() const { return !loop_ && length_ && sent_ >= *length_; }
  // The recording's length, once its end has been read (else what was read).
  uint64_t size() const { return length_.value_or(window_start_ + window_.size()); }

 private:
  uint64_t allowed(int64_t now_ms) const;
  // Where the next byte to send stands in one pass of the recording.
  uint64_t position() const { return length_ && *length_ > 0 ? sent_ % *length_ : sent_; }
  // Makes the window hold the byte at position(); false at the end.
  bool fill();

  Bytes window_;              // the recording's bytes from window_start_
  uint64_t window_start_ = 0;
  std::optional<uint64_t> length_;  // one pass's length, once known
  int fd_ = -1;
  bool regular_ = false;  // a regular file: a short read is not the end, and it can be read again
  bool loop_;
  double rate_;
  uint64_t sent_ = 0;
};

}  // namespace fd::sim
