#include "sim/replay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace fd::sim {

int open_recording(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  struct stat st{};
  int why = fd < 0 ? errno : fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (why == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
    ::close(fd);
    error = "the recording " + path + " is empty";
    return -1;
  }
  if (why != 0) {
    if (fd >= 0) ::close(fd);
    error = "cannot read the recording " + path + ": " + std::strerror(why);
    return -1;
  }
  return fd;
}

bool load_recording(const std::string& path, Bytes& out, std::string& error) {
  out.clear();
  const int fd = open_recording(path, error);
  if (fd < 0) return false;
  uint8_t buf[65536];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) out.insert(out.end(), buf, buf + n);
  const int why = errno;
  ::close(fd);
  if (n < 0) {
    out.clear();
    error = "cannot read the recording " + path + ": " + std::strerror(why);
    return false;
  }
  return true;
}

Replay::Replay(Bytes data, bool loop, double bytes_per_s)
    : window_(std::move(data)), length_(window_.size()), loop_(loop), rate_(bytes_per_s) {}

Replay::Replay(int fd, bool loop, double bytes_per_s) : fd_(fd), loop_(loop), rate_(bytes_per_s) {
  struct stat st{};
  regular_ = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

Replay::~Replay() {
  if (fd_ >= 0) ::close(fd_);
}

bool Replay::fill() {
  const uint64_t at = position();
  if (at >= window_start_ && at < window_start_ + window_.size()) return true;
  if (fd_ < 0) return false;
  if (at < window_start_) {  // round again: from the start
    if (::lseek(fd_, 0, SEEK_SET) != 0) {
      loop_ = false;  // cannot be read again: the replay ends after one pass
      return false;
    }
    window_start_ = 0;
  } else {
    window_start_ += window_.size();
  }
  window_.resize(kWindow);
  size_t got = 0;
  for (;;) {
    const ssize_t n = ::read(fd_, window_.data() + got, window_.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) got += static_cast<size_t>(n);
    // A regular file is read to a full window or its end; anything else
    // gives what it has.
    if (n <= 0 || got == window_.size() || !regular_) {
      if (n <= 0) length_ = window_start_ + got;
      break;
    }
  }
  window_.resize(got);
  if (got > 0) return true;
  // The end. A loop starts again, unless there is nothing to play.
  if (!loop_ || *length_ == 0) {
    loop_ = false;
    return false;
  }
  return fill();
}

// Bytes the line could have carried by the start of the current chunk.
uint64_t Replay::allowed(int64_t now_ms) const {
  if (now_ms < 0) return 0;
  int64_t chunk_start = now_ms / kChunkMs * kChunkMs;
  auto n = static_cast<uint64_t>(std::floor(rate_ * static_cast<double>(chunk_start) / 1000.0 + 1e-9));
  return loop_ || !length_ ? n : std::min<uint64_t>(n, *length_);
}

std::span<const uint8_t> Replay::due(int64_t now_ms) {
  uint64_t a = allowed(now_ms);
  if (a <= sent_ || !fill()) return {};
  a = allowed(now_ms);  // the end may have been found
  if (a <= sent_) return {};
  const size_t at = static_cast<size_t>(position() - window_start_);
  const size_t n = static_cast<size_t>(std::min<uint64_t>(a - sent_, window_.size() - at));
  return {window_.data() + at, n};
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
