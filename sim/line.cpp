#include "sim/line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace fd::sim {
namespace {

// 9600 baud, 8 data bits, odd parity, 1 stop bit, no flow control, raw.
bool set_line(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return false;
  cfmakeraw(&t);
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | PARENB | PARODD | CREAD | CLOCAL;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  return tcsetattr(fd, TCSANOW, &t) == 0;
}

std::string why(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

bool Line::open_pty(const std::string& link, std::string& error) {
  fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0 || grantpt(fd_) != 0 || unlockpt(fd_) != 0) {
    error = why("cannot create a pseudo-terminal");
    return false;
  }
  pty_ = true;
  char name[128];
  if (ptsname_r(fd_, name, sizeof name) != 0) {
    error = why("cannot name the pseudo-terminal");
    return false;
  }
  path_ = name;
  // Raw mode on the program's side, set once: it stays while the pair
  // exists, so nothing the sensor sends is echoed back or cooked.
  int slave = ::open(name, O_RDWR | O_NOCTTY);
  if (slave < 0 || !set_line(slave)) {
    error = why("cannot set up " + path_);
    if (slave >= 0) ::close(slave);
    return false;
  }
  ::close(slave);
  watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch_ >= 0 && inotify_add_watch(watch_, name, IN_OPEN | IN_CLOSE) < 0) {
    ::close(watch_);
    watch_ = -1;
  }
  if (!link.empty()) {
    struct stat st{};
    if (lstat(link.c_str(), &st) == 0) {
      if (!S_ISLNK(st.st_mode)) {
        error = link + " exists and is not a symlink; not replacing it";
        return false;
      }
      ::unlink(link.c_str());
    }
    if (symlink(name, link.c_str()) != 0) {
      error = why("cannot make the symlink " + link);
      return false;
    }
    link_ = link;
  }
  return start_events(error);
}

bool Line::open_device(const std::string& path, std::string& error) {
  fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) {
    error = why("cannot open " + path);
    return false;
  }
  if (!set_line(fd_)) {
    error = why(path + " is not a serial line that takes 9600 8/odd/1");
    return false;
  }
  path_ = path;
  return start_events(error);
}

// Edge-triggered: the kernel looks at the line only when something
// happened on it, never on a wait that follows a write (looking at a
// terminal then can mean sleeping until the kernel's flush work is done).
bool Line::start_events(std::string& error) {
  events_ = epoll_create1(EPOLL_CLOEXEC);
  epoll_event line{EPOLLIN | EPOLLET, {}};
  line.data.fd = fd_;
  epoll_event watch{EPOLLIN | EPOLLET, {}};
  watch.data.fd = watch_;
  if (events_ < 0 || epoll_ctl(events_, EPOLL_CTL_ADD, fd_, &line) != 0 ||
      (watch_ >= 0 && epoll_ctl(events_, EPOLL_CTL_ADD, watch_, &watch) != 0)) {
    error = why("cannot wait for events on " + path_);
    return false;
  }
  present_ = look_for_peer();
  return true;
}

void Line::close() {
  if (!link_.empty()) {
    // Remove the symlink only while it still points at this terminal.
    char target[256];
    ssize_t n = readlink(link_.c_str(), target, sizeof target - 1);
    if (n > 0 && path_.compare(0, std::string::npos, target, static_cast<size_t>(n)) == 0) ::unlink(link_.c_str());
    link_.clear();
  }
  if (fd_ >= 0) ::close(fd_);
  if (watch_ >= 0) ::close(watch_);
  if (events_ >= 0) ::close(events_);
  fd_ = watch_ = events_ = -1;
  present_ = false;
}

bool Line::look_for_peer() const {
  if (!pty_) return fd_ >= 0;
  pollfd p{fd_, POLLIN, 0};
  // A pseudo-terminal whose other end nobody holds open reports a hang-up.
  return poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP);
}

std::optional<bool> Line::wake(WakeLine w) const {
  int bit = w == WakeLine::Dsr ? TIOCM_DSR : w == WakeLine::Cd ? TIOCM_CAR : w == WakeLine::Cts ? TIOCM_CTS : 0;
  int state = 0;
  if (bit == 0 || pty_ || ioctl(fd_, TIOCMGET, &state) != 0) return std::nullopt;
  return (state & bit) != 0;
}

size_t Line::read_some(uint8_t* buf, size_t n) {
  if (!input_) return 0;
  ssize_t got = ::read(fd_, buf, n);
  // A read that leaves room took all there was; what comes later is an event.
  if (got < static_cast<ssize_t>(n)) input_ = false;
  return got > 0 ? static_cast<size_t>(got) : 0;
}

bool Line::write_all(const Bytes& b) {
  size_t done = 0;
  int waits = 0;
  while (done < b.size()) {
    ssize_t n = ::write(fd_, b.data() + done, b.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    // A full line: a real one would lose the bytes; wait a little first.
    if (++waits > 5) return false;
    pollfd p{fd_, POLLOUT, 0};
    poll(&p, 1, 20);
  }
  return true;
}

size_t Line::write_some(std::span<const uint8_t> b) {
  ssize_t n = b.empty() ? 0 : ::write(fd_, b.data(), b.size());
  return n > 0 ? static_cast<size_t>(n) : 0;
}

void Line::drain_watch() {
  alignas(inotify_event) char buf[4096];
  while (::read(watch_, buf, sizeof buf) > 0) {
  }
}

void Line::wait(int64_t timeout_ms, bool output, const sigset_t& during) {
  if (output != want_output_) {
    epoll_event line{EPOLLIN | EPOLLET | (output ? EPOLLOUT : 0u), {}};
    line.data.fd = fd_;
    epoll_ctl(events_, EPOLL_CTL_MOD, fd_, &line);
    want_output_ = output;
  }
  bool look = pty_ && !present_ && watch_ < 0;
  if (look) timeout_ms = timeout_ms < 0 ? kPeerCheckMs : std::min(timeout_ms, kPeerCheckMs);
  epoll_event ev[2];
  int n = epoll_pwait(events_, ev, 2, static_cast<int>(std::min<int64_t>(timeout_ms, INT_MAX)), &during);
  for (int i = 0; i < n; ++i) {
    if (ev[i].data.fd == watch_) {
      // Somebody opened or closed the terminal: see whether anybody still holds it.
      drain_watch();
      look = pty_;
      continue;
    }
    if (ev[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) input_ = true;
    if (pty_ && (ev[i].events & EPOLLHUP)) present_ = false;
  }
  if (look) present_ = look_for_peer();
}

}  // namespace fd::sim
