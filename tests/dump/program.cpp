/*
 * Starts the program with fork and exec and gathers its two output streams into strings. All
 * reading goes through pump, on which wait_for and finish both loop, so text read during one call
 * is still there for the next. Once finish has reaped the child it clears pid_, and neither signal
 * nor the destructor touches that process id again.
 */
#include "tests/dump/program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace {
const std::string kProgram = std::string(FIXDESK_BINARY_DIR) + "/tools/dump/fixdesk-dump";
}

DumpProgram::DumpProgram(const std::vector<std::string>& args, const std::string& input) {
  int out[2], err[2];
  // Close-on-exec drops the pipe descriptors in the new program; the dup2 copies do not inherit
  // the flag and stay open.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    const int in = open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
    dup2(in, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent must give up its write ends, or read would never report the end of a stream.
  close(out[1]);
  close(err[1]);
  out_fd_ = out[0];
  err_fd_ = err[0];
}

DumpProgram::~DumpProgram() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
}

// One wait for either stream; false once both have ended.
bool DumpProgram::pump(int timeout_ms) {
  // poll ignores negative descriptors, so a stream that has ended can stay in the array.
  pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  if (out_fd_ < 0 && err_fd_ < 0) return false;
  // A timeout or an error counts as "not ended"; the callers' deadlines bound the wait.
  if (poll(fds, 2, timeout_ms) <= 0) return true;
  int* fd[2] = {&out_fd_, &err_fd_};
  std::string* text[2] = {&out_, &err_};
  for (int i = 0; i < 2; ++i) {
    if (*fd[i] < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
    char buf[4096];
    const ssize_t n = read(*fd[i], buf, sizeof buf);
    if (n > 0) {
      text[i]->append(buf, static_cast<size_t>(n));
    } else {
      close(*fd[i]);
      *fd[i] = -1;
    }
  }
  return true;
}

// Searches everything collected so far, so text that arrived during an earlier call matches at
// once.
bool DumpProgram::wait_for(const std::string& text, bool on_error, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  const std::string& where = on_error ? err_ : out_;
  while (where.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline || !pump(100)) return where.find(text) != std::string::npos;
  }
  return true;
}

void DumpProgram::signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

int DumpProgram::finish(int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline && pump(100)) {
  }
  if (pid_ <= 0) return -1;
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    // Giving up leaves pid_ set, so the destructor still kills and reaps the child.
    if (std::chrono::steady_clock::now() > deadline) return -1;
    pump(50);
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

DumpRun run_dump(const std::vector<std::string>& args, const std::string& input) {
  DumpProgram p(args, input);
  const int code = p.finish();
  return {code, p.out(), p.err()};
}
