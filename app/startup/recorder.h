// Recording a session: every byte received from the sensor's line is
// appended to a file exactly as it arrived (and, when asked, every byte
// sent to another), so the session can be replayed (fixdesk-sim --replay)
// and decoded (fixdesk-dump) later. The bytes are handed over in the tick
// work and in the sending thread, which only put them into a bounded ring;
// the foreground writes the rings out (at least once a second) and never
// makes the tick work wait for a file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "drivers/comm.h"

// One file fed from a ring. Bytes are put by one context at a time and
// written out by the foreground.
class ByteRecorder {
 public:
  // About two minutes of the line at 9600 baud: the foreground may be held
  // up (a DOS shell) without a gap in the recording.
  static constexpr std::size_t kRingSize = std::size_t{1} << 17;

  ByteRecorder() = default;
  ~ByteRecorder() { close(); }
  ByteRecorder(const ByteRecorder&) = delete;
  ByteRecorder& operator=(const ByteRecorder&) = delete;

  // Opens `path` for appending (created when missing): a regular file, or
  // a FIFO that has a reader (opened without waiting for one; a full FIFO
  // takes its bytes at a later flush, a reader that leaves stops the
  // recording). A terminal or any other device is refused. False, with the
  // reason in `why` ("path: reason"), when it cannot be opened; nothing is
  // recorded then.
  bool open(const std::string& path, std::string* why);
  bool recording() const { return fd_.load(std::memory_order_acquire) >= 0; }
  // Puts one byte into the ring; a byte that finds the ring full is counted
  // as lost. Nothing while not recording.
  void put(uint8_t byte);
  // Writes out what was put so far. Returns "" or, once, the message of a
  // failure: a write that failed (the recording stops there) or bytes lost
  // to a full ring (it goes on).
  std::string flush();
  // Writes out what is left and closes the file; the message as flush's.
  std::string close();
  const std::string& path() const { return path_; }

 private:
  std::unique_ptr<uint8_t[]> ring_;
  std::atomic<uint64_t> put_count_{0};    // bytes put, ever
  std::atomic<uint64_t> taken_count_{0};  // bytes written out (or dropped after a failure)
  std::atomic<uint64_t> lost_{0};
  std::atomic<int> fd_{-1};
  std::string path_;
  bool told_lost_ = false;
};

// The received and (optionally) the sent bytes of one session.
class SessionRecording {
 public:
  ~SessionRecording() { stop(); }
  // Opens `path` for the received bytes and, with `alsoSent`, `path` +
  // ".sent" for the sent ones. Returns "" or what could not be opened (the
  // rest is recorded).
  std::string open(const std::string& path, bool alsoSent);
  bool recording() const { return received_.recording() || sent_.recording(); }
  // Opens the sensor's line (gps_comm_open, its result) with a receiver
  // that records each byte the library takes, and installs the send tap.
  // The recording must outlive the open port: the line keeps the receiver.
  // One session records at a time.
  int16_t openLine(int16_t port);
  // The foreground, once a second: writes out. "" or messages to show once.
  std::string flush();
  // Takes the tap out, writes out what is left and closes the files.
  std::string stop();

 private:
  ByteRecorder received_;
  ByteRecorder sent_;
  bool tapped_ = false;  // the send tap is ours
};
