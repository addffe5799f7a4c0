// A full disk without mounting anything: a child process whose files cannot
// grow beyond a size (RLIMIT_FSIZE), so a write past it is cut short or
// fails with EFBIG, as on a disk that has no more room.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace fdtest {

// Lets the files of this (child) process grow to `bytes`; RLIM_INFINITY:
// as far as the hard limit allows (the disk has room again). False when the
// limit cannot be set.
inline bool setFileSizeLimit(rlim_t bytes) {
  rlimit now{};
  if (getrlimit(RLIMIT_FSIZE, &now) != 0) return false;
  now.rlim_cur = bytes == RLIM_INFINITY || bytes > now.rlim_max ? now.rlim_max : bytes;
  return setrlimit(RLIMIT_FSIZE, &now) == 0;
}

// Runs `body` in a child process whose files cannot grow beyond `bytes`
// (SIGXFSZ ignored there, so the write itself reports it) and returns the
// text `body` returned. The test checks that text in the parent: a failed
// expectation in the child would not reach the test. The child leaves by
// _exit, so nothing of the parent's (its temporary directories) is removed
// twice. A child that could not run or died gives a text that says so.
template <typename Body>
std::string inChildWithFileSizeLimit(rlim_t bytes, Body body) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "no pipe";
  const pid_t child = fork();
  if (child < 0) return "no child";
  if (child == 0) {
    close(pipe_fds[0]);
    signal(SIGXFSZ, SIG_IGN);
    std::string report = setFileSizeLimit(bytes) ? body() : std::string("no file size limit");
    for (std::size_t at = 0; at < report.size();) {
      const ssize_t n = write(pipe_fds[1], report.data() + at, report.size() - at);
      if (n <= 0 && errno != EINTR) break;
      if (n > 0) at += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string report;
  char buf[512];
  for (;;) {
    const ssize_t n = read(pipe_fds[0], buf, sizeof buf);
    if (n > 0) {
      report.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipe_fds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += " [the child died, status " + std::to_string(status) + "]";
  return report;
}

}  // namespace fdtest
