// The sensor's end of the serial line: a pseudo-terminal it creates, or a
// serial device it opens at 9600 baud, 8 data bits, odd parity, 1 stop bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <csignal>
#include <optional>
#include <span>
#include <string>

#include "sim/options.h"
#include "sim/wire.h"

namespace fd::sim {

class Line {
 public:
  Line() = default;
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;
  ~Line() { close(); }

  // Creates a pseudo-terminal in raw mode, and the symlink `link` to it
  // when not empty (replacing an older symlink, never another file).
  // False with a message in `error`.
  bool open_pty(const std::string& link, std::string& error);
  // Opens a serial device. False with a message in `error`.
  bool open_device(const std::string& path, std::string& error);
  void close();

  int fd() const { return fd_; }
  bool is_pty() const { return pty_; }
  // The path the program opens: the symlink if one was made.
  const std::string& path() const { return link_.empty() ? path_ : link_; }
  // Whether the program holds the other end of a pseudo-terminal open (a
  // device always counts as connected), as the last wait() saw it: opens
  // and closes arrive as events, so no look at the line is needed.
  bool peer_present() const { return present_; }
  // The state of the modem input that carries the wake line; empty when
  // the line has none or it cannot be read.
  std::optional<bool> wake(WakeLine w) const;
  // Reads what is there without waiting; 0 when nothing. Only reads the
  // line when input arrived since it was last found empty.
  size_t read_some(uint8_t* buf, size_t n);
  // Writes all bytes, waiting briefly when the line is full; false when
  // some had to be dropped.
  bool write_all(const Bytes& b);
  // Writes what the line takes without waiting; the count written.
  size_t write_some(std::span<const uint8_t> b);
  // Sleeps until input arrives, the line takes output again (when
  // `output`), the program opens or closes a pseudo-terminal, a signal
  // arrives (`during` is the signal mask meanwhile), or `timeout_ms`
  // passes (< 0: no limit). Nothing to report: the caller looks again.
  void wait(int64_t timeout_ms, bool output, const sigset_t& during);

 private:
  // Without a peer a pseudo-terminal reports a hang-up at once, so opens
  // are watched through inotify instead; without inotify, look this often.
  static constexpr int64_t kPeerCheckMs = 250;
  bool start_events(std::string& error);
  bool look_for_peer() const;
  void drain_watch();

  int fd_ = -1;
  int watch_ = -1;   // inotify on the pseudo-terminal's device, -1: none
  int events_ = -1;  // epoll over the line and the watch
  bool pty_ = false;
  bool present_ = false;
  bool input_ = true;         // input may be waiting (at first, after an event): only then read
  bool want_output_ = false;  // the line's registration asks for writability too
  std::string path_, link_;
};

}  // namespace fd::sim
