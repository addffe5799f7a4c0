// A serial device or pseudo-terminal as a COM port's line: termios raw mode,
// modem-control ioctls, and one thread that moves bytes between the device
// and the UART model (and takes the UART's interrupts it raises).
#pragma once

#include <termios.h>

#include <atomic>
#include <thread>

#include "platform/line.h"

namespace pcx {

// Puts `s` (format and speed) into `t`'s control flags and speeds.
void tty_line_flags(const PcLineSettings& s, termios& t);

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

 private:
  void run();
  bool fail(int err, char* error, size_t size);

  int com_ = 0;
  const char* path_ = "";
  int fd_ = -1;
  int wake_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  bool brk_ = false;
  bool self_kick_ = false;  // the line's own thread only
};

}  // namespace pcx
