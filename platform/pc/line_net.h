// A sensor's line reached over the network, named as a device path:
//   tcp://HOST:PORT             the line's bytes as they are, both ways (a
//                               serial port served over TCP, another
//                               program's relay)
//   gpsd://HOST[:PORT][/DEVICE] the device's own bytes from a GPS daemon's
//                               raw watch (port 2947 by default), heard
//                               only: nothing is sent to the daemon after
//                               the watch request
// As a COM port's line (pc_com_set_device) such a path behaves like a
// device: a connection that ends or fails is made again once a second.
#pragma once

#include <cstddef>
#include <string>

#include "platform/pc/line_tty.h"

// Whether `path` names a network line (starts with "tcp://" or "gpsd://").
bool pc_is_net_path(const char* path);
// Whether `path` names a line that only listens (a daemon's raw watch).
bool pc_is_listen_only_path(const char* path);
// Connects to the network line `path`; for a daemon, asks for its raw
// watch and reads past the answers that precede the device's bytes. Returns
// the connected socket (non-blocking, close-on-exec), or -1 with
// "<path>: <reason>" in `error` (`size` bytes).
int pc_net_open(const char* path, char* error, size_t size);

namespace pcx {

// Splits "HOST:PORT", "[IPV6]:PORT" or a lone "PORT" (host left empty).
// False when the port is missing or not a number in 1..65535.
bool net_split_host_port(const char* text, std::string& host, std::string& port);

// The most a daemon may say before the device's bytes.
inline constexpr size_t PC_NET_WATCH_ANSWERS_MAX = 65536;
// Reads a daemon's answers to the raw watch request from `fd`, a line
// each, up to and including the first one of class WATCH, so that none of
// the device's bytes after it is taken. "" when that line came; else the
// reason: an ERROR line came first, the connection ended, `timeout_ms`
// passed, or more than PC_NET_WATCH_ANSWERS_MAX bytes came without it.
std::string net_read_watch_answers(int fd, int timeout_ms);

// A network line as a COM port's line: the device line's thread and
// reconnection, over a socket.
class NetLine : public TtyLine {
 public:
  NetLine() { socket_ = true; }
  // The line's thread calls this class's own functions while it runs: it
  // ends before the object stops being a NetLine.
  ~NetLine() override { close(); }
  // A raw TCP line carries no line setting: the server's port keeps its own.
  void apply(const PcLineSettings&) override {}

 protected:
  int open_device(int& err) override;
  void describe(int err, char* error, size_t size) override;

 private:
  char reason_[PC_OPEN_ERROR_MAX] = {};
};

}  // namespace pcx
