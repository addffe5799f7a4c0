// The session recorder: rings filled in the tick work and the sending
// thread, written out by the foreground.
#include "app/startup/recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sensor/library.h"

namespace {

// Bytes the library took (a refused one comes again and is recorded then),
// into the received ring of the recording the line was opened with.
GpsStatus recordAndReceive(uint8_t byte, void* received) {
  const GpsStatus taken = gps_receive_byte(byte);
  if (taken == GPS_OK) static_cast<ByteRecorder*>(received)->put(byte);
  return taken;
}

// The link calls its tap one byte at a time, in a critical section.
void recordSent(uint8_t byte, void* sent) { static_cast<ByteRecorder*>(sent)->put(byte); }

// Writes what it can of `size` bytes into `*written`; false with `error`
// on a failure. A FIFO that is full (its reader slow) takes the rest later.
bool writeSome(int fd, const uint8_t* data, std::size_t size, std::size_t* written, int* error) {
  *written = 0;
  while (*written < size) {
    const ssize_t n = ::write(fd, data + *written, size - *written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    if (n <= 0) {
      *error = n < 0 ? errno : ENOSPC;
      return false;
    }
    *written += static_cast<std::size_t>(n);
  }
  return true;
}

// Opens the recording: a regular file (made with 0666 less the umask) or a
// FIFO that has a reader, never a terminal or any other device (the line
// itself among them, which would then send what it received), and never
// waiting for a FIFO's reader. -1 with the reason in `why`.
int openRecording(const std::string& path, std::string* why) {
  struct stat st {};
  // Looked at before the open: opening a device may already act on it.
  const bool exists = stat(path.c_str(), &st) == 0;
  const auto accepted = [](const struct stat& s) { return S_ISREG(s.st_mode) || S_ISFIFO(s.st_mode); };
  if (exists && !accepted(st)) {
    *why = path + ": not a regular file or FIFO";
    return -1;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) {
    *why = path + ": " + (errno == ENXIO ? "a FIFO that nobody reads" : std::strerror(errno));
    return -1;
  }
  if (fstat(fd, &st) != 0 || !accepted(st)) {  // swapped since the look
    ::close(fd);
    *why = path + ": not a regular file or FIFO";
    return -1;
  }
  return fd;
}

std::string joined(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return a + b;
  return a + "\n" + b;
}

}  // namespace

bool ByteRecorder::open(const std::string& path, std::string* why) {
  close();
  path_ = path;
  if (!ring_) ring_ = std::make_unique<uint8_t[]>(kRingSize);
  const int fd = openRecording(path, why);
  if (fd < 0) return false;
  put_count_.store(0);
  taken_count_.store(0);
  lost_.store(0);
  told_lost_ = false;
  fd_.store(fd, std::memory_order_release);
  return true;
}

void ByteRecorder::put(uint8_t byte) {
  if (!recording()) return;
  const uint64_t at = put_count_.load(std::memory_order_relaxed);
  // Both counts only grow while a file is open, and their difference is what the ring holds. With
  // 131080 put and 131070 taken, 10 bytes wait and the next goes to index 8.
  if (at - taken_count_.load(std::memory_order_acquire) >= kRingSize) {
    lost_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  ring_[at % kRingSize] = byte;
  // Published after the byte is in place, so flush never reads an unfilled slot.
  put_count_.store(at + 1, std::memory_order_release);
}

std::string ByteRecorder::flush() {
  const int fd = fd_.load(std::memory_order_acquire);
  if (fd < 0) return "";
  const uint64_t end = put_count_.load(std::memory_order_acquire);
  uint64_t from = taken_count_.load(std::memory_order_relaxed);
  int error = 0;
  bool ok = true;
  while (ok && from < end) {
    const std::size_t at = from % kRingSize;
    const std::size_t run = static_cast<std::size_t>(std::min<uint64_t>(end - from, kRingSize - at));
    std::size_t written = 0;
    ok = writeSome(fd, &ring_[at], run, &written, &error);
    from += written;
    if (written < run) break;
  }
  // A reader that left (EPIPE) ends the recording like any failed write.
  taken_count_.store(ok ? from : end, std::memory_order_release);
  if (!ok) {
    ::close(fd_.exchange(-1));
    return "Recording to '" + path_ + "' stopped: " + std::strerror(error);
  }
  const uint64_t lost = lost_.load(std::memory_order_relaxed);
  if (lost == 0 || told_lost_) return "";
  told_lost_ = true;
  return "Recording to '" + path_ + "': " + std::to_string(lost) +
         " bytes came while it could not be written out; the recording has a gap";
}

std::string ByteRecorder::close() {
  std::string message = flush();
  // A failed flush has already left -1 here, so the descriptor is not closed twice.
  const int fd = fd_.exchange(-1);
  if (fd >= 0 && ::close(fd) != 0 && message.empty())
    message = "Recording to '" + path_ + "' stopped: " + std::strerror(errno);
  return message;
}

std::string SessionRecording::open(const std::string& path, bool alsoSent) {
  std::string why, why_sent;
  received_.open(path, &why);
  if (alsoSent) sent_.open(path + ".sent", &why_sent);
  return joined(why.empty() ? "" : "Cannot record: " + why,
                why_sent.empty() ? "" : "Cannot record: " + why_sent);
}

int16_t SessionRecording::openLine(int16_t port) {
  tapped_ = true;
  gps_comm_set_send_tap(recordSent, &sent_);
  return gps_comm_open(port, recordAndReceive, &received_);
}

std::string SessionRecording::flush() { return joined(received_.flush(), sent_.flush()); }

std::string SessionRecording::stop() {
  // Taking the tap out waits out a critical section: a send or a tick work
  // that is putting into the rings ends first (the port is closed by now).
  if (tapped_) gps_comm_set_send_tap(nullptr, nullptr);
  tapped_ = false;
  return joined(received_.close(), sent_.close());
}
