// The programs as child processes for the end-to-end tests: fixdesk (or
// fixdesk6) with its output on a pipe, and fixdesk-sim on a pseudo-terminal.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/edition.h"
#include "tests/startup/startup_support.h"

namespace fdtest {

inline const std::string kProgram =
    std::string(FIXDESK_BINARY_DIR) + (fd::kEdition106 ? "/app/fixdesk6" : "/app/fixdesk");
inline const std::string kSim = std::string(FIXDESK_BINARY_DIR) + "/sim/fixdesk-sim";

// A child process with its standard output on a pipe, its standard error
// in a file of `home`, and no terminal.
class Process {
 public:
  Process(const std::vector<std::string>& args, const std::string& home) {
    static int serial = 0;
    errors_path_ = home + "/stderr-" + std::to_string(++serial) + ".txt";
    int pipe_fds[2];
    EXPECT_EQ(pipe(pipe_fds), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(pipe_fds[1], STDOUT_FILENO);
      const int errors = open(errors_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (errors >= 0) dup2(errors, STDERR_FILENO);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      close(pipe_fds[0]);
      setenv("FIXDESK_HOME", home.c_str(), 1);
      setenv("LANG", "C", 1);
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(pipe_fds[1]);
    out_ = pipe_fds[0];
  }
  ~Process() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  // Reads until `text` has appeared (or the output ends / `seconds` pass).
  bool read_until(const std::string& text, int seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (output_.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buffer[4096];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) {
        ended_ = true;
        return false;
      }
      output_.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }
  // Reads to the end and waits; the exit code (-1 when killed or too slow).
  int finish(int seconds = 30) {
    read_until(std::string(1, '\0'), seconds);  // never printed: reads to the end
    if (!ended_) kill(pid_, SIGKILL);             // stuck: a failure, not a hang
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void signal(int sig) { kill(pid_, sig); }
  const std::string& output() const { return output_; }
  // What it wrote to its standard error so far.
  std::string errors() const {
    std::ifstream in(errors_path_);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string errors_path_;
  pid_t pid_ = -1;
  int out_ = -1;
  bool waited_ = false;
  bool ended_ = false;  // its output has ended
  std::string output_;
};

// fixdesk-sim on a pseudo-terminal, with its transcript in the scratch folder.
class Sim {
 public:
  Sim(const TempHome& home, std::vector<std::string> extra) : transcript_(home.path("sim.txt")) {
    std::vector<std::string> args = {kSim, "--edition", std::to_string(fd::kEdition), "--transcript",
                                     transcript_, "--start-time", "2024-06-01T12:00:00"};
    args.insert(args.end(), extra.begin(), extra.end());
    process_ = std::make_unique<Process>(args, home.dir());
    EXPECT_TRUE(process_->read_until("\n", 10)) << "fixdesk-sim did not start";
    pty_ = process_->output().substr(0, process_->output().find('\n'));
  }
  const std::string& pty() const { return pty_; }
  // Stops the simulator; the packet ids it received, in order.
  std::vector<std::string> stop() {
    process_->signal(SIGTERM);
    EXPECT_EQ(process_->finish(), 0);
    std::ifstream in(transcript_);
    std::vector<std::string> ids;
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string time, dir, id;
      if (words >> time >> dir >> id && dir == "RX") ids.push_back(id);
    }
    return ids;
  }

 private:
  std::string transcript_;
  std::string pty_;
  std::unique_ptr<Process> process_;
};
}  // namespace fdtest
