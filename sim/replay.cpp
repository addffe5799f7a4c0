/*
 * Loads a recording into memory and meters it out by elapsed time. The owner writes what due()
 * offers, reports the count that went out to sent(), and sleeps until next_due_ms(); only sent_
 * changes along the way.
 */
#include "sim/replay.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace fd::sim {

bool load_recording(const std::string& path, Bytes& out, std::string& error) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read the recording " + path + ": " + std::strerror(errno);
    return false;
  }
  uint8_t buf[65536];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) out.insert(out.end(), buf, buf + n);
  // close() may overwrite errno, so the read's error is saved first.
  int why = errno;
  ::close(fd);
  if (n < 0) {
    out.clear();
    error = "cannot read the recording " + path + ": " + std::strerror(why);
    return false;
  }
  if (out.empty()) {
    error = "the recording " + path + " is empty";
    return false;
  }
  return true;
}

Replay::Replay(Bytes data, bool loop, double bytes_per_s)
    : data_(std::move(data)), loop_(loop), rate_(bytes_per_s) {}

// Bytes the line could have carried by the start of the current chunk.
uint64_t Replay::allowed(int64_t now_ms) const {
  if (now_ms < 0) return 0;
  int64_t chunk_start = now_ms / kChunkMs * kChunkMs;
  // At 873 bytes per second, 399 ms counts as 200 ms and allows 174 bytes. The 1e-9 keeps a
  // product rounded just under a whole number from losing a byte.
  auto n = static_cast<uint64_t>(std::floor(rate_ * static_cast<double>(chunk_start) / 1000.0 + 1e-9));
  return loop_ ? n : std::min<uint64_t>(n, data_.size());
}

std::span<const uint8_t> Replay::due(int64_t now_ms) const {
  uint64_t a = allowed(now_ms);
  if (a <= sent_ || data_.empty()) return {};
  // With 100 bytes looped and 250 sent, this starts at 50 and offers at most the 50 left.
  size_t at = static_cast<size_t>(sent_ % data_.size());
  size_t n = static_cast<size_t>(std::min<uint64_t>(a - sent_, data_.size() - at));
  return {data_.data() + at, n};
}

void Replay::sent(size_t n) { sent_ += n; }

std::optional<int64_t> Replay::next_due_ms() const {
  // Without loop, allowed() stops at the recording's size, so once all is sent the loop below
  // would never end.
  if (done()) return std::nullopt;
  double at = static_cast<double>(sent_ + 1) * 1000.0 / rate_;
  auto t = static_cast<int64_t>(std::ceil(at / static_cast<double>(kChunkMs))) * kChunkMs;
  while (allowed(t) <= sent_) t += kChunkMs;  // float rounding at a chunk's edge
  return t;
}

}  // namespace fd::sim
