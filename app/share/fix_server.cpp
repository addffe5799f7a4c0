// The fix server's sockets: all non-blocking, behind one epoll set that
// the program's loop waits on; a client that cannot keep up is dropped.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "app/share/share.h"

struct FixServer::Client {
  int fd = -1;
  std::string in;   // a request line not yet ended
  std::string out;  // what waits to be written
  bool watching = false;
  bool writable_watched = false;
  bool gone = false;
};

namespace {

constexpr uint64_t kListenTag = 0;
// The system's own buffer for a client's output, kept small: with the
// queue it bounds what a client that does not read holds up.
constexpr int kSocketBuffer = 32 * 1024;

}  // namespace

FixServer::FixServer(std::string device) : device_(std::move(device)) {}

FixServer::~FixServer() {
  for (const auto& c : clients_) ::close(c->fd);
  if (listen_ >= 0) ::close(listen_);
  if (epoll_ >= 0) ::close(epoll_);
}

ShareError FixServer::open(const ServeAddress& address) {
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  listen_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (epoll_ < 0 || listen_ < 0) return ShareError::kSocket;
  const int on = 1;
  setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(address.port);
  sa.sin_addr.s_addr = htonl(address.host);
  if (bind(listen_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) return ShareError::kBind;
  if (listen(listen_, 16) != 0) return ShareError::kListen;
  socklen_t length = sizeof sa;
  if (getsockname(listen_, reinterpret_cast<sockaddr*>(&sa), &length) == 0) port_ = ntohs(sa.sin_port);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = kListenTag;
  if (epoll_ctl(epoll_, EPOLL_CTL_ADD, listen_, &ev) != 0) return ShareError::kSocket;
  return ShareError::kNone;
}

void FixServer::serve() {
  if (epoll_ < 0) return;
  epoll_event events[32];
  const int n = epoll_wait(epoll_, events, 32, 0);
  for (int k = 0; k < n; ++k) {
    if (events[k].data.ptr == nullptr) {
      accept();
      continue;
    }
    Client& c = *static_cast<Client*>(events[k].data.ptr);
    if (c.gone) continue;
    if (events[k].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) readFrom(c);
    if (!c.gone && (events[k].events & EPOLLOUT)) flush(c);
  }
  sweep();
}

void FixServer::accept() {
  for (;;) {
    const int fd = accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // none left (or a client that went at once)
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSocketBuffer, sizeof kSocketBuffer);
    auto c = std::make_unique<Client>();
    c->fd = fd;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.ptr = c.get();
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) != 0) {
      ::close(fd);
      continue;
    }
    Client& added = *c;
    clients_.push_back(std::move(c));
    send(added, shareVersionJson());
  }
}

// Everything that waits, as lines; a line too long to be a request, or a
// client that went away, ends the client.
void FixServer::readFrom(Client& c) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = recv(c.fd, buffer, sizeof buffer, 0);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
      c.gone = true;
      return;
    }
    if (got < 0) {
      if (errno == EINTR) continue;
      return;
    }
    c.in.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t end; !c.gone && (end = c.in.find('\n')) != std::string::npos;) {
      const std::string line = c.in.substr(0, end);
      c.in.erase(0, end + 1);
      answer(c, line);
    }
    if (c.in.size() > kLineMax) {
      send(c, shareErrorJson("Request too long"));
      c.in.clear();
    }
    if (c.gone) return;
  }
}

void FixServer::answer(Client& c, std::string_view line) {
  for (const ShareRequest& r : parseShareRequests(line)) {
    switch (r.command) {
      case ShareCommand::kWatch:
        c.watching = r.enable && r.json;
        if (r.enable) send(c, shareDevicesJson(device_));
        send(c, shareWatchJson(r.enable, r.json));
        if (c.watching && published_) {
          send(c, shareTpvJson(latest_, device_));
          send(c, shareSkyJson(latest_, device_));
        }
        break;
      case ShareCommand::kPoll:
        send(c, sharePollJson(latest_, device_, published_));
        break;
      case ShareCommand::kDevices:
        send(c, shareDevicesJson(device_));
        break;
      case ShareCommand::kVersion:
        send(c, shareVersionJson());
        break;
      case ShareCommand::kError:
        send(c, shareErrorJson(r.error));
        break;
    }
    if (c.gone) return;
  }
}

// Queued, then as much written at once as the socket takes.
void FixServer::send(Client& c, std::string_view text) {
  if (c.gone) return;
  if (c.out.size() + text.size() > kQueueMax) {
    // Reset, not closed: the system would go on trying to deliver what
    // it holds to a client that takes nothing.
    const linger abort{1, 0};
    setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    c.gone = true;
    ++dropped_;
    return;
  }
  c.out.append(text);
  flush(c);
}

void FixServer::flush(Client& c) {
  while (!c.out.empty()) {
    const ssize_t put = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (put <= 0) {
      c.gone = true;
      return;
    }
    c.out.erase(0, static_cast<std::size_t>(put));
  }
  watchOutput(c, !c.out.empty());
}

void FixServer::watchOutput(Client& c, bool on) {
  if (c.writable_watched == on) return;
  epoll_event ev{};
  ev.events = EPOLLIN | (on ? EPOLLOUT : 0u);
  ev.data.ptr = &c;
  if (epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &ev) == 0) c.writable_watched = on;
}

void FixServer::sweep() {
  const auto gone = std::remove_if(clients_.begin(), clients_.end(), [](const std::unique_ptr<Client>& c) {
    if (!c->gone) return false;
    ::close(c->fd);  // leaves the epoll set with it
    return true;
  });
  clients_.erase(gone, clients_.end());
}

void FixServer::publish(const ShareView& view) {
  if (!view.has_position) return;
  const bool fresh = !published_ || view.time_of_fix != latest_.time_of_fix ||
                     view.latitude != latest_.latitude || view.longitude != latest_.longitude ||
                     view.has_time != latest_.has_time;
  latest_ = view;
  published_ = true;
  if (!fresh) return;
  const std::string tpv = shareTpvJson(view, device_);
  const std::string sky = shareSkyJson(view, device_);
  for (const auto& c : clients_) {
    if (!c->watching) continue;
    send(*c, tpv);
    send(*c, sky);
  }
  sweep();
}
