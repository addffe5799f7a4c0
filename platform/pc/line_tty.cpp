#include "platform/pc/line_tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/pc/line_errors.h"
#include "platform/pc/line_relay.h"
#include "platform/pc/pc_hw.h"

namespace pcx {
namespace {

struct Speed {
  uint32_t baud;
  speed_t code;
};
// | baud | termios code |
constexpr Speed kSpeeds[] = {
    {50, B50},     {75, B75},     {110, B110},     {134, B134},       {150, B150},
    {200, B200},   {300, B300},   {600, B600},     {1200, B1200},     {1800, B1800},
    {2400, B2400}, {4800, B4800}, {9600, B9600},   {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200},
};

// The fastest standard rate not above `baud`; 0 for none.
speed_t speed_code(uint32_t baud) {
  speed_t code = 0;
  for (const Speed& s : kSpeeds)
    if (s.baud <= baud) code = s.code;
  return code;
}

constexpr tcflag_t kDataBits[4] = {CS5, CS6, CS7, CS8};
// | none | odd | even | mark | space |
constexpr tcflag_t kParity[5] = {0, PARENB | PARODD, PARENB, PARENB | PARODD | CMSPAR,
                                 PARENB | CMSPAR};

void modem_line(int fd, int bit, bool on) {
  ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bit);  // no such line (pty): ignored
}

// How often a gone device is tried again.
constexpr auto kRetry = std::chrono::seconds(1);

}  // namespace

void tty_line_flags(const PcLineSettings& s, termios& t) {
  t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
  t.c_cflag |= kDataBits[s.data_bits - 5] | kParity[s.parity];
  if (s.stop_bits == 2) t.c_cflag |= CSTOPB;
  if (speed_t code = speed_code(s.baud)) cfsetspeed(&t, code);
}

void TtyLine::describe(int err, char* error, size_t size) {
  if (!holder_.empty())  // another process has it open, locked or not
    std::snprintf(error, size, "%s: in use by %s", path_, holder_.c_str());
  else if (err == EBUSY || err == EWOULDBLOCK)  // another holder's TIOCEXCL or lock
    std::snprintf(error, size, "%s: %s", path_, kLineInUse);
  else
    describe_open_failure(path_, err, serial_dir().c_str(), error, size);
}

bool TtyLine::fail(int err, char* error, size_t size) {
  describe(err, error, size);
  if (wake_ >= 0) ::close(wake_);
  if (fd_ >= 0) ::close(fd_);
  wake_ = fd_ = -1;
  return false;
}

// Opens the device at path_ held exclusively, in raw mode. Returns its
// descriptor, or -1 with the reason in `err`.
int TtyLine::open_device(int& err) {
  // Non-blocking: opening must not wait for carrier.
  const int fd = ::open(path_, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  termios t{};
  holder_.clear();
  // The lock keeps out every other program that locks, run by root or not
  // (TIOCEXCL does not stop root); TIOCEXCL keeps out programs that do not
  // lock, unless root runs them. Without lock support TIOCEXCL alone guards.
  if (fd < 0 || tcgetattr(fd, &t) != 0 ||  // not a terminal
      (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)) {
    err = errno;
    if (err == EWOULDBLOCK) holder_ = find_line_holder(fd);  // named when it can be seen
    if (fd >= 0) ::close(fd);
    return -1;
  }
  // A program that neither locks nor holds it exclusively (a daemon, say)
  // is only seen among the open descriptors: the line is left to it, its
  // settings untouched.
  holder_ = find_line_holder(fd);
  if (!holder_.empty()) {
    ::close(fd);
    err = EBUSY;
    return -1;
  }
  ioctl(fd, TIOCEXCL);
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
  return fd;
}

bool TtyLine::open(char* error, size_t size) {
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_ < 0) return fail(errno, error, size);
  int err = 0;
  fd_ = open_device(err);
  if (fd_ < 0) return fail(err, error, size);
  brk_ = false;
  out_len_ = out_pos_ = 0;
  dead_.store(false);
  released_ = false;
  stop_.store(false);
  thread_ = std::thread(&TtyLine::run, this);
  return true;
}

void TtyLine::close() {
  if (!thread_.joinable()) return;
  stop_.store(true);
  kick();
  thread_.join();
  std::lock_guard<std::mutex> g(tx_);  // a sender that found the line before it was unwired
  ::close(wake_);
  // The exclusive mark stays with the terminal, not with this descriptor:
  // the next program could not open it otherwise.
  ioctl(fd_, TIOCNXCL);
  ::close(fd_);  // releases the lock
  wake_ = fd_ = -1;
  out_len_ = out_pos_ = 0;
}

void TtyLine::apply(const PcLineSettings& s) {
  termios t{};
  if (tcgetattr(fd_, &t) == 0) {
    tty_line_flags(s, t);
    tcsetattr(fd_, TCSANOW, &t);  // a device may refuse a setting: it keeps its own
  }
  modem_line(fd_, TIOCM_DTR, s.dtr);
  modem_line(fd_, TIOCM_RTS, s.rts);
  if (s.brk != brk_) ioctl(fd_, s.brk ? TIOCSBRK : TIOCCBRK);
  brk_ = s.brk;
}

// The line's own thread (taking the UART's interrupts) only notes the kick:
// its loop looks at the queues again before it sleeps.
thread_local TtyLine* own_line = nullptr;

void TtyLine::kick() {
  if (own_line == this) {
    self_kick_ = true;
    return;
  }
  wake();
}

void TtyLine::wake() {
  const uint64_t one = 1;
  if (wake_ >= 0 && write(wake_, &one, sizeof one) < 0) {
    // the counter is already nonzero: the thread wakes anyway
  }
}

void TtyLine::send() {
  drain();
  take_pending();  // taking bytes may have emptied a full transmitter
}

// Writes what the UART queued, oldest first, in as few writes as the device
// allows. Returns false when it took not all of it: the line's thread then
// waits for room and writes the rest.
bool TtyLine::drain() {
  std::lock_guard<std::mutex> g(tx_);
  if (fd_ < 0) return true;  // closed meanwhile
  for (;;) {
    if (out_pos_ == out_len_) {
      std::lock_guard<pcx::HwLock> h(hw_lock());
      out_len_ = uart_tx_pop(uart(com_), out_, sizeof out_);
      out_pos_ = 0;
      if (out_len_ == 0) return true;
    }
    if (dead_.load()) {
      out_pos_ = out_len_;
      continue;
    }
    const ssize_t n = socket_ ? ::send(fd_, out_ + out_pos_, out_len_ - out_pos_, MSG_NOSIGNAL)
                              : write(fd_, out_ + out_pos_, out_len_ - out_pos_);
    if (n > 0) {
      out_pos_ += size_t(n);
    } else if (n < 0 && errno == EAGAIN) {
      if (own_line != this) wake();
      return false;
    } else if (n == 0 || errno != EINTR) {
      go_dead();
    }
  }
}

// Returns once the line's thread waits with the change, so it reads
// nothing after a claim (and takes no interrupt that the claimer's reading
// raises).
void TtyLine::serve_elsewhere(bool on) {
  served_.store(on);
  if (!thread_.joinable() || own_line == this) return;
  const unsigned asked = served_asked_.fetch_add(1) + 1;
  wake();
  for (unsigned seen = served_seen_.load(); int(asked - seen) > 0; seen = served_seen_.load())
    served_seen_.wait(seen);
}

int TtyLine::input_fd() {
  if (dead_.load()) return -1;
  std::lock_guard<pcx::HwLock> g(hw_lock());
  return uart(com_).rxq.room() ? fd_ : -1;
}

// One read of what the device has, at most what the UART's input queue
// takes; a hang-up or error ends the input.
bool TtyLine::read_input(short revents) {
  uint8_t in[512];
  Uart& u = uart(com_);
  if (!(revents & POLLIN)) {
    if (revents & (POLLERR | POLLHUP | POLLNVAL)) go_dead();
    return false;
  }
  size_t room;
  {
    std::lock_guard<pcx::HwLock> g(hw_lock());
    room = u.rxq.room();
  }
  const size_t asked = room < sizeof in ? room : sizeof in;
  if (asked == 0) return false;  // read again once the queue has room
  const ssize_t n = read(fd_, in, asked);
  if (n > 0) {
    uart_rx_arrive(u, in, size_t(n));
    relay_received(in, size_t(n));
    return size_t(n) == asked;
  }
  if (n == 0 || (errno != EAGAIN && errno != EINTR)) go_dead();
  return false;
}

// Any thread: the device is gone; the line's thread lets it go.
void TtyLine::go_dead() {
  if (!dead_.exchange(true) && own_line != this) wake();
}

// The line's thread: closes the gone device, which releases its lock and
// lets it (or its successor) be opened again. The descriptor's number
// stays the line's, over a placeholder that never has input, so a thread
// that still waits on it or reads it finds nothing of another file.
void TtyLine::let_go() {
  const int placeholder = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (placeholder < 0) return;  // tried again at the next turn
  {
    std::lock_guard<std::mutex> g(tx_);
    ioctl(fd_, TIOCNXCL);  // the mark stays with the terminal otherwise
    dup3(placeholder, fd_, O_CLOEXEC);  // dup2 would drop close-on-exec
    out_len_ = out_pos_ = 0;
  }
  ::close(placeholder);
  released_ = true;
  next_try_ = std::chrono::steady_clock::now() + kRetry;
}

// The line's thread: opens the path again (a symlink is followed anew) and,
// when that works, gives the device the UART's line setting and carries on.
bool TtyLine::reopen() {
  int err = 0;
  const int fd = open_device(err);
  if (fd < 0) return false;
  {
    std::lock_guard<std::mutex> g(tx_);
    std::lock_guard<pcx::HwLock> h(hw_lock());  // no setting changes meanwhile
    dup3(fd, fd_, O_CLOEXEC);
    out_len_ = out_pos_ = 0;
    brk_ = false;
    Uart& u = uart(com_);
    u.applied = uart_settings(u);
    apply(u.applied);
    dead_.store(false);
  }
  ::close(fd);  // the device stays open (and locked) through fd_
  released_ = false;
  reopens_.fetch_add(1);
  return true;
}

// Sleeps in poll until the device has bytes (while the UART's input queue
// has room and no other thread reads them), has room for what it refused,
// or another thread kicks; a gone device is let go and tried again once a
// second.
void TtyLine::run() {
  own_line = this;
  while (!stop_.load()) {
    const unsigned asked = served_asked_.load();
    size_t room;
    {
      std::lock_guard<pcx::HwLock> g(hw_lock());
      room = served_.load() ? 0 : uart(com_).rxq.room();
    }
    self_kick_ = false;
    const bool all_out = drain();
    take_pending();  // the transmitter may be empty again
    if (self_kick_) continue;
    served_seen_.store(asked);
    served_seen_.notify_all();
    int timeout_ms = -1;
    if (dead_.load()) {
      const auto now = std::chrono::steady_clock::now();
      if (!released_) {
        let_go();
      } else if (now >= next_try_) {
        if (reopen()) continue;
        next_try_ = now + kRetry;
      }
      const auto left = released_ ? std::chrono::ceil<std::chrono::milliseconds>(next_try_ - now)
                                  : std::chrono::milliseconds(kRetry);
      timeout_ms = int(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    const bool dead = dead_.load();
    pollfd p[2] = {{wake_, POLLIN, 0}, {fd_, 0, 0}};
    if (room) p[1].events |= POLLIN;
    if (!all_out) p[1].events |= POLLOUT;
    if (poll(p, dead ? 1 : 2, timeout_ms) < 0) continue;
    if (p[0].revents) {
      uint64_t n;
      if (read(wake_, &n, sizeof n) < 0) {
      }
    }
    if (dead || !p[1].revents) continue;
    if (!served_.load())
      read_input(p[1].revents);
    else if (p[1].revents & (POLLERR | POLLHUP | POLLNVAL))
      go_dead();  // claimed meanwhile: the claiming thread reads, but a hang-up is the line's
  }
}

}  // namespace pcx
