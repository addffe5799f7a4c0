#include "platform/pc/line_net.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kGreetingMax = pcx::PC_NET_WATCH_ANSWERS_MAX;
constexpr const char* kTcpScheme = "tcp://";
constexpr const char* kDaemonScheme = "gpsd://";
constexpr const char* kDaemonPort = "2947";
// A host that does not answer must not hold up the start or the retries
// for long.
constexpr int kConnectMs = 3000;
// The daemon's answers before the device's bytes: a few lines.
constexpr int kGreetingMs = 3000;

bool starts(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// Writes "<path>: <reason>" into `error`; returns -1.
int refuse(const char* path, const char* reason, char* error, size_t size) {
  std::snprintf(error, size, "%s: %s", path, reason);
  return -1;
}

// A connection that sits idle is probed, so a peer that vanished without a
// word (a board switched off) is noticed within about half a minute.
void keep_alive(int fd) {
  const int on = 1, idle = 10, interval = 5, count = 3;
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // a request is a few bytes
}

// Non-blocking connect to the first address of `host`:`port` that answers
// in time. The socket, or -1 with the reason in `why`.
int connect_to(const std::string& host, const std::string& port, std::string& why) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (const int e = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); e != 0) {
    why = gai_strerror(e);
    return -1;
  }
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      why = std::strerror(errno);
      continue;
    }
    int err = connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
    if (err == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      socklen_t len = sizeof err;
      err = poll(&p, 1, kConnectMs) == 1 ? (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len), err) : ETIMEDOUT;
    }
    if (err != 0) {
      why = std::strerror(err);
      ::close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd >= 0) keep_alive(fd);
  return fd;
}

// Asks the daemon for the raw watch and reads past its answers. "" or the
// reason it failed.
std::string ask_raw_watch(int fd, const std::string& device) {
  std::string ask = "?WATCH={\"enable\":true,\"raw\":2";
  if (!device.empty()) ask += ",\"device\":\"" + device + "\"";
  ask += "}\n";
  if (send(fd, ask.data(), ask.size(), MSG_NOSIGNAL) != ssize_t(ask.size())) return std::strerror(errno);
  return pcx::net_read_watch_answers(fd, kGreetingMs);
}

}  // namespace

bool pc_is_net_path(const char* path) { return starts(path, kTcpScheme) || starts(path, kDaemonScheme); }

bool pc_is_listen_only_path(const char* path) { return starts(path, kDaemonScheme); }

namespace pcx {

bool net_split_host_port(const char* text, std::string& host, std::string& port) {
  const char* colon = std::strrchr(text, ':');
  const char* p = colon ? colon + 1 : text;
  host.assign(text, colon ? size_t(colon - text) : 0);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  char* stop = nullptr;
  const long number = std::strtol(p, &stop, 10);
  if (*p < '0' || *p > '9' || *stop != '\0' || number < 1 || number > 65535) return false;
  port = p;
  return true;
}

}  // namespace pcx

namespace pcx {

// Byte by byte: a read past the confirming line would take device bytes.
std::string net_read_watch_answers(int fd, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string line;
  for (size_t total = 0; total < kGreetingMax; ++total) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, int(left.count())) != 1) return "no answer to the watch request";
    char c;
    const ssize_t n = recv(fd, &c, 1, 0);
    if (n == 0) return "the daemon closed the connection";
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return std::strerror(errno);
    }
    if (c != '\n') {
      line += c;
      continue;
    }
    if (line.find("\"class\":\"WATCH\"") != std::string::npos) return "";
    if (line.find("\"class\":\"ERROR\"") != std::string::npos) return "the daemon refused the watch: " + line;
    line.clear();
  }
  return "not a GPS daemon's answer";
}

}  // namespace pcx

int pc_net_open(const char* path, char* error, size_t size) {
  const bool daemon = starts(path, kDaemonScheme);
  if (!pc_is_net_path(path)) return refuse(path, "not a network line", error, size);
  std::string where = path + std::strlen(daemon ? kDaemonScheme : kTcpScheme);
  std::string device;
  if (daemon) {
    if (const size_t slash = where.find('/'); slash != std::string::npos) {
      device = where.substr(slash);
      where.resize(slash);
    }
    // The port may be left out, but an IPv6 address has colons of its own.
    if (where.find(':') == std::string::npos || (where.back() == ']')) where += std::string(":") + kDaemonPort;
  }
  std::string host, port;
  if (!pcx::net_split_host_port(where.c_str(), host, port) || host.empty())
    return refuse(path, daemon ? "expected gpsd://HOST[:PORT][/DEVICE]" : "expected tcp://HOST:PORT", error, size);
  std::string why;
  const int fd = connect_to(host, port, why);
  if (fd < 0) return refuse(path, why.c_str(), error, size);
  if (daemon) {
    why = ask_raw_watch(fd, device);
    if (!why.empty()) {
      ::close(fd);
      return refuse(path, why.c_str(), error, size);
    }
  }
  return fd;
}

namespace pcx {

int NetLine::open_device(int& err) {
  const int fd = pc_net_open(path(), reason_, sizeof reason_);
  err = fd < 0 ? ECONNREFUSED : 0;
  return fd;
}

void NetLine::describe(int, char* error, size_t size) { std::snprintf(error, size, "%s", reason_); }

}  // namespace pcx
