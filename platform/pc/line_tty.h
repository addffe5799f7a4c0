// A serial device or pseudo-terminal as a COM port's line: termios raw mode,
// modem-control ioctls, and one thread that moves bytes between the device
// and the UART model (and takes the UART's interrupts it raises). A device
// that hangs up, fails or vanishes is let go and opened again by its path
// once a second until it is back.
#pragma once

#include <termios.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "platform/pc/line.h"

namespace pcx {

// Puts `s` (format and speed) into `t`'s control flags and speeds.
void tty_line_flags(const PcLineSettings& s, termios& t);

// Bytes to send are written by the thread that queued them (send), so a
// request costs no wake-up of the line's thread; that thread reads, and
// writes only what the device could not take at once.
class TtyLine : public LineBackend {
 public:
  ~TtyLine() override { close(); }
  void bind(int com, const char* path) {
    com_ = com;
    path_ = path;
  }
  bool open(char* error, size_t size) override;
  void close() override;
  void apply(const PcLineSettings& s) override;
  void kick() override;
  void send() override;
  void serve_elsewhere(bool on) override;
  int input_fd() override;
  bool read_input(short revents) override;
  uint32_t input_generation() const override { return reopens_.load(); }
  // How many times the device came back since the program started.
  uint32_t reopens() const { return reopens_.load(); }

 protected:
  // Opens the device at path_ ready for run(): its descriptor, or -1 with
  // the reason in `err`.
  virtual int open_device(int& err);
  // The reason an open failed, as "<path>: <reason>[ advice]".
  virtual void describe(int err, char* error, size_t size);
  const char* path() const { return path_; }
  bool socket_ = false;  // the line is a socket: written without SIGPIPE

 private:
  void run();
  bool drain();
  void wake();
  bool fail(int err, char* error, size_t size);
  void go_dead();
  void let_go();
  bool reopen();

  int com_ = 0;
  const char* path_ = "";
  std::string holder_;  // the last open's: another process holding the device
  int fd_ = -1;
  int wake_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> dead_{false};  // device gone (hang-up, error): bytes go nowhere
  // The line's own thread: the gone device was let go (fd_ holds a
  // placeholder), and when to try opening it again.
  bool released_ = false;
  std::chrono::steady_clock::time_point next_try_{};
  std::atomic<uint32_t> reopens_{0};
  std::atomic<bool> served_{false};  // another thread reads the input
  // serve_elsewhere waits until the thread has seen its change: counts of
  // changes asked for and of those the thread waits with.
  std::atomic<unsigned> served_asked_{0}, served_seen_{0};
  bool brk_ = false;
  bool self_kick_ = false;  // the line's own thread only
  // Sending, from any thread: the bytes taken from the UART and not yet
  // written, the descriptors' lifetime.
  std::mutex tx_;
  uint8_t out_[1024];
  size_t out_len_ = 0, out_pos_ = 0;
};

}  // namespace pcx
