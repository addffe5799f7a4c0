#include "app/shell/terminal_output.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/pc/line.h"

namespace {

// Between looks at the stop request while the terminal takes nothing: the
// stop signals' descriptor (pc_wait_watched) ends the poll at once, this
// only covers a signal that came just before it.
constexpr int kStallLookMs = 200;

ssize_t writeCookie(void* cookie, const char* data, std::size_t size) {
  return static_cast<TerminalOutput*>(cookie)->write({data, size}) ? static_cast<ssize_t>(size) : -1;
}

}  // namespace

TerminalOutput::~TerminalOutput() {
  giveBackStdout();
  if (fd_ >= 0) close(fd_);
}

void TerminalOutput::open(StopQuery stopped, void* context) {
  stopped_ = stopped;
  context_ = context;
  char name[PATH_MAX];
  if (fd_ >= 0 || isatty(STDOUT_FILENO) == 0 || ttyname_r(STDOUT_FILENO, name, sizeof name) != 0)
    return;
  // A description of its own: no blocking flag lands on the one the shell
  // and the program share.
  const int fd = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat mine{}, theirs{};
  if (fstat(fd, &mine) != 0 || fstat(STDOUT_FILENO, &theirs) != 0 || mine.st_rdev != theirs.st_rdev) {
    close(fd);
    return;
  }
  fd_ = fd;
}

bool TerminalOutput::write(std::string_view bytes) {
  const int fd = fd_ >= 0 ? fd_ : STDOUT_FILENO;
  while (!bytes.empty()) {
    if (dropping_) return false;
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      if (stop_seen_) progress_at_ = std::chrono::steady_clock::now();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && fd_ >= 0) {
      if (!waitWritable()) return false;
      continue;
    }
    return false;
  }
  return true;
}

bool TerminalOutput::waitWritable() {
  for (;;) {
    int timeout = kStallLookMs;
    if (stopped_ != nullptr && stopped_(context_)) {
      const auto now = std::chrono::steady_clock::now();
      if (!stop_seen_) {
        stop_seen_ = true;
        stopped_at_ = progress_at_ = now;
      }
      const auto give_up_at = std::min(progress_at_ + kStalledFor, stopped_at_ + kAfterStop);
      if (now >= give_up_at) {
        dropping_ = true;
        return false;
      }
      timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(give_up_at - now).count());
    }
    const PcLoopHook& watched = pc_wait_watched();
    pollfd p[2] = {{fd_, POLLOUT, 0}, {watched.fd, POLLIN, 0}};
    // Ready, or hung up or failed, which the next write tells.
    if (poll(p, watched.fd >= 0 ? 2 : 1, timeout) > 0 && p[0].revents) return true;
    if (p[1].revents && watched.ready) watched.ready(watched.context);
    // A signal (a stop's wake-up among them) or the time-out: look again.
  }
}

void TerminalOutput::takeStdout(std::size_t bufferSize) {
  if (fd_ < 0 || stream_ != nullptr) return;
  const cookie_io_functions_t io{nullptr, writeCookie, nullptr, nullptr};
  std::FILE* stream = fopencookie(this, "w", io);
  if (stream == nullptr) return;
  std::setvbuf(stream, nullptr, _IOFBF, bufferSize);
  std::fflush(stdout);
  saved_ = stdout;
  stream_ = stream;
  stdout = stream;
}

void TerminalOutput::giveBackStdout() {
  if (stream_ == nullptr) return;
  std::fflush(stream_);
  stdout = saved_;
  std::fclose(stream_);
  stream_ = nullptr;
}

void TerminalOutput::silenceIfStalled() {
  struct stat mine{};
  if (!dropping_ || fd_ < 0 || fstat(fd_, &mine) != 0) return;
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat now{};
    if (fstat(fd, &now) == 0 && S_ISCHR(now.st_mode) && now.st_rdev == mine.st_rdev) dup2(null, fd);
  }
  close(null);
}
