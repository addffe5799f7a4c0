// What the fix server's end-to-end tests share: a free loopback port, the
// clients' lines read back, and a client that asks and never reads.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace share_e2e {

inline constexpr const char* kGpspipe = "/usr/bin/gpspipe";
inline constexpr const char* kCgps = "/usr/bin/cgps";

// A port nobody listens on now: the system picks one for a socket bound
// to port 0, which is closed again at once.
inline uint16_t freePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof sa;
  bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
  close(fd);
  return ntohs(sa.sin_port);
}

// An angle as the monitor shows it, degrees and minutes with the degree
// sign in whatever the locale makes of it, then the hemisphere's letter
// or word ("45° 0.0003'N", "006°59.9994' East"); moves `p` past it.
inline double degreesMinutes(const char*& p) {
  char* end = nullptr;
  const double degrees = std::strtod(p, &end);
  p = end;
  while (*p != '\0' && *p != ' ' && (*p < '0' || *p > '9')) ++p;
  const double minutes = std::strtod(p, &end);
  p = end;
  if (*p == '\'') ++p;
  while (*p == ' ') ++p;
  const double value = degrees + minutes / 60.0;
  return (*p == 'S' || *p == 'W') ? -value : value;
}

// One TPV line's values (NaN where it has none), "" time when it has none.
struct Tpv {
  double lat = NAN;
  double lon = NAN;
  std::string time;
};

inline double numberAfter(const std::string& line, const std::string& key) {
  const std::size_t at = line.find("\"" + key + "\":");
  return at == std::string::npos ? NAN : std::strtod(line.c_str() + at + key.size() + 3, nullptr);
}

inline std::vector<Tpv> tpvLines(const std::string& output) {
  std::vector<Tpv> out;
  for (std::size_t at = output.find("{\"class\":\"TPV\""); at != std::string::npos;
       at = output.find("{\"class\":\"TPV\"", at + 1)) {
    const std::size_t end = output.find('\n', at);
    if (end == std::string::npos) break;
    const std::string line = output.substr(at, end - at);
    Tpv t{numberAfter(line, "lat"), numberAfter(line, "lon"), ""};
    if (const std::size_t time = line.find("\"time\":\""); time != std::string::npos)
      t.time = line.substr(time + 8, line.find('"', time + 8) - time - 8);
    out.push_back(t);
  }
  return out;
}

// A client that watches, then sends request after request and never reads
// an answer, with a small receive buffer so its connection fills soon.
class StuckClient {
 public:
  explicit StuckClient(uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const int small = 4096;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
    const std::string watch = "?WATCH={\"enable\":true,\"json\":true}\n";
    if (connected_) send(fd_, watch.data(), watch.size(), MSG_NOSIGNAL);
  }
  ~StuckClient() { close(fd_); }
  bool connected() const { return connected_; }
  // Sends what the socket takes now; false once the server has reset the
  // connection (the client was dropped).
  bool ask() {
    static const std::string polls = "?POLL;?POLL;?POLL;?POLL;?POLL;?POLL;?POLL;?POLL;\n";
    for (int i = 0; i < 64; ++i) {
      if (send(fd_, polls.data(), polls.size(), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    return true;
  }

 private:
  int fd_;
  bool connected_ = false;
};

}  // namespace share_e2e
