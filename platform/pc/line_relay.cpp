#include "platform/pc/line_relay.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/pc/line_net.h"

namespace {

constexpr int kClientRoom = 16384;

struct Relay {
  std::mutex mutex;  // lines read on their own threads or the loop's
  std::atomic<int> listener{-1};
  int clients[PC_RELAY_CLIENTS_MAX] = {};
  int count = 0;
};

Relay relay;

void drop(int i) {
  ::close(relay.clients[i]);
  relay.clients[i] = relay.clients[--relay.count];
}

// Takes in the clients waiting at the socket. Each only listens: its side
// to us is shut, so nothing it sends is ever read.
void take_clients(int listener) {
  for (;;) {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // none waiting (or out of descriptors: tried with the next bytes)
    }
    if (relay.count == PC_RELAY_CLIENTS_MAX) {
      ::close(fd);
      continue;
    }
    shutdown(fd, SHUT_RD);
    // Some seconds of the line at most wait for a client: one that stops
    // reading is dropped soon, and holds little memory meanwhile.
    const int room = kClientRoom;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    relay.clients[relay.count++] = fd;
  }
}

}  // namespace

int16_t pc_relay_open(const char* where, char* error, size_t size) {
  pc_relay_close();
  std::string host, port;
  if (!pcx::net_split_host_port(where, host, port)) {
    std::snprintf(error, size, "%s: expected [ADDR:]PORT, PORT a number in 1..65535", where);
    return PC_RELAY_BAD_ADDRESS;
  }
  if (host.empty()) host = PC_RELAY_DEFAULT_ADDRESS;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (const int e = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); e != 0) {
    std::snprintf(error, size, "%s: %s", where, gai_strerror(e));
    return PC_RELAY_BAD_ADDRESS;  // numeric only: a name is no address here
  }
  int fd = socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, found->ai_protocol);
  const int on = 1;
  if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (fd < 0 || bind(fd, found->ai_addr, found->ai_addrlen) != 0 || listen(fd, PC_RELAY_CLIENTS_MAX) != 0) {
    std::snprintf(error, size, "%s: %s", where, std::strerror(errno));
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  if (fd < 0) return PC_RELAY_NO_SOCKET;
  std::lock_guard<std::mutex> g(relay.mutex);
  relay.listener.store(fd);
  return 0;
}

void pc_relay_close() {
  std::lock_guard<std::mutex> g(relay.mutex);
  while (relay.count > 0) drop(0);
  const int fd = relay.listener.exchange(-1);
  if (fd >= 0) ::close(fd);
}

void pcx::relay_received(const uint8_t* data, size_t n) {
  if (relay.listener.load(std::memory_order_relaxed) < 0) return;
  std::lock_guard<std::mutex> g(relay.mutex);
  const int fd = relay.listener.load();
  if (fd < 0) return;
  take_clients(fd);
  for (int i = relay.count - 1; i >= 0; --i) {
    const ssize_t sent = send(relay.clients[i], data, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent != ssize_t(n)) drop(i);  // full (slow or stuck), or gone
  }
}
