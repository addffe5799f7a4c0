// The fixdesk-sim program as a child process, for the end-to-end tests.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/sim/decode.h"

namespace simtest {

inline constexpr char kProgram[] = FIXDESK_BINARY_DIR "/sim/fixdesk-sim";

// The simulator as a child process; stopped with SIGTERM at the end.
class SimProcess {
 public:
  explicit SimProcess(std::vector<std::string> args) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    args.insert(args.begin(), kProgram);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, kProgram, &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    out_ = out[0];
  }
  ~SimProcess() {
    stop();
    if (out_ >= 0) close(out_);
  }
  // The first line it prints (the path), or empty after 10 s of nothing.
  std::string first_line() {
    std::string line;
    char c;
    pollfd p{out_, POLLIN, 0};
    while (poll(&p, 1, 10000) > 0 && read(out_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // Everything it prints until it closes stdout (10 s guard).
  std::string output() {
    std::string all;
    char buf[1024];
    pollfd p{out_, POLLIN, 0};
    ssize_t n;
    while (poll(&p, 1, 10000) > 0 && (n = read(out_, buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
    return all;
  }
  // Waits for it to exit on its own; its exit code.
  int exit_code() {
    if (pid_ <= 0) return status_;
    int st = 0;
    waitpid(pid_, &st, 0);
    pid_ = -1;
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return status_;
  }
  int stop() {
    if (pid_ <= 0) return status_;
    kill(pid_, SIGTERM);
    return exit_code();
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int status_ = -1;
};

// Collects frames from fd until one with `id` arrives (10 s guard).
inline bool wait_for(int fd, uint8_t id, simtest::Frame& got) {
  Bytes all;
  uint8_t buf[256];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 10000) > 0) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    all.insert(all.end(), buf, buf + n);
    for (const auto& f : simtest::unframe(all))
      if (f.id == id) return got = f, true;
  }
  return false;
}

}  // namespace simtest
