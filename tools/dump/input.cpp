#include "tools/dump/input.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/pc/line_tty.h"

namespace {

// Process-wide and not reset, so once it is set a later dump_live would return without reading.
volatile sig_atomic_t stop_requested = 0;
void request_stop(int) { stop_requested = 1; }

std::string reason(const char* path, int err) { return std::string(path) + ": " + std::strerror(err); }

}  // namespace

bool dump_is_device(const char* path) {
  struct stat st{};
  if (std::strcmp(path, "-") == 0 || stat(path, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  // O_NONBLOCK keeps the open from waiting for a carrier on a serial port; O_NOCTTY keeps the port
  // from becoming the controlling terminal.
  const int fd = open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;  // the reading step reports why
  const bool tty = isatty(fd);
  close(fd);
  return tty;
}

namespace {

// One read of up to `size` bytes: the count, 0 at the end, -1 on an error.
ssize_t read_piece(int fd, uint8_t* data, std::size_t size) {
  for (;;) {
    const ssize_t n = read(fd, data, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace

bool dump_stream(const char* path, std::FILE* out, DumpFormat format, std::string* error) {
  const bool std_in = std::strcmp(path, "-") == 0;
  const int fd = std_in ? STDIN_FILENO : open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *error = reason(path, errno);
    return false;
  }
  struct stat st{};
  const bool again = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);  // can be read from its start again
  std::vector<uint8_t> chunk(65536);
  std::vector<uint8_t> ahead;  // what was read while looking, when it cannot be read again
  DumpTimeScan scan;
  dump_time_scan_begin(&scan);
  ssize_t n = 1;
  while (n > 0 && (again || ahead.size() < kDumpLookAhead)) {
    n = read_piece(fd, chunk.data(), chunk.size());
    if (n <= 0) break;
    if (!again) ahead.insert(ahead.end(), chunk.begin(), chunk.begin() + n);
    if (dump_time_scan_feed(&scan, chunk.data(), static_cast<std::size_t>(n))) break;
  }
  dump_time_scan_end(&scan);
  bool ok = n >= 0;
  if (ok && again && lseek(fd, 0, SEEK_SET) != 0) ok = false;
  int why = errno;
  if (ok) {
    DumpSession s;
    dump_begin(&s, out, format, scan.found ? &scan.time : nullptr);
    dump_feed(&s, ahead.data(), ahead.size());
    ahead = {};
    // The end was reached while looking, unless it could be read again.
    if (again || n > 0)
      while ((n = read_piece(fd, chunk.data(), chunk.size())) > 0) dump_feed(&s, chunk.data(), static_cast<std::size_t>(n));
    ok = n >= 0;
    why = errno;
    dump_end(&s);
  }
  if (!ok) *error = reason(path, why);
  if (!std_in) close(fd);
  return ok;
}

void dump_line_termios(termios* t) {
  cfmakeraw(t);
  t->c_cflag |= CLOCAL | CREAD;
  // At least one byte per read, so that a result of 0 means the end and not just a quiet line;
  // dump_live depends on this.
  t->c_cc[VMIN] = 1;
  t->c_cc[VTIME] = 0;
  // The sensor's line: 9600 baud, 8 data bits, odd parity, 1 stop bit.
  const PcLineSettings line = {9600, 8, 1, 1, false, true, true};
  pcx::tty_line_flags(line, *t);
}

int dump_open_device(const char* path, std::string* error) {
  const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = reason(path, errno);
    return -1;
  }
  termios t{};
  if (tcgetattr(fd, &t) != 0) {
    *error = reason(path, errno);
    close(fd);
    return -1;
  }
  dump_line_termios(&t);
  // A pseudo-terminal keeps no parity: its kernel side drops the enable bit,
  // and the C library then reports the setting refused (once the line was
  // set to parity before, by the simulator say). Raw mode is taken without.
  bool set = tcsetattr(fd, TCSANOW, &t) == 0;
  if (!set && errno == EINVAL) {
    t.c_cflag &= ~tcflag_t(PARENB);
    set = tcsetattr(fd, TCSANOW, &t) == 0;
  }
  if (!set) {
    *error = reason(path, errno);
    close(fd);
    return -1;
  }
  return fd;
}

bool dump_live(int fd, const char* path, DumpSession* s, std::string* error) {
  struct sigaction sa{};
  sa.sa_handler = request_stop;
  sigemptyset(&sa.sa_mask);  // no SA_RESTART: the wait ends at the signal
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // The signals are let in only while waiting, so none slips in between the
  // test of the flag and the wait.
  sigset_t blocked, waiting;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGTERM);
  sigprocmask(SIG_BLOCK, &blocked, &waiting);
  sigdelset(&waiting, SIGINT);
  sigdelset(&waiting, SIGTERM);
  bool ok = true;
  uint8_t chunk[4096];
  while (!stop_requested) {
    pollfd p{fd, POLLIN, 0};
    // ppoll swaps in the open mask and waits as one step; a stop signal ends it with EINTR, and
    // the loop then tests the flag.
    const int ready = ppoll(&p, 1, nullptr, &waiting);
    if (ready < 0) {
      if (errno == EINTR) continue;
      *error = reason(path, errno);
      ok = false;
      break;
    }
    // Readiness may also mean a hang-up or an error, so revents is not examined: the result of
    // read tells which it is.
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0) {
      dump_feed(s, chunk, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n < 0) {
      *error = reason(path, errno);
      ok = false;
    }
    break;  // end of input, or the device went away
  }
  close(fd);
  return ok;
}
