// fixdesk-dump as a child process of the test: standard input from a file
// (or /dev/null), standard output and error collected through pipes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class DumpProgram {
 public:
  // Starts the built program with `args`; `input` names its standard input
  // ("" for /dev/null).
  explicit DumpProgram(const std::vector<std::string>& args, const std::string& input = "");
  ~DumpProgram();
  DumpProgram(const DumpProgram&) = delete;
  DumpProgram& operator=(const DumpProgram&) = delete;

  // Reads until `text` has appeared on standard output (or error, with
  // `on_error`), the stream ends or `seconds` pass; true when it appeared.
  bool wait_for(const std::string& text, bool on_error = false, int seconds = 20);
  // Sends `signal`.
  void signal(int signal);
  // Reads both streams to their end and waits; returns the exit code, -1
  // when it did not exit normally within `seconds`.
  int finish(int seconds = 20);

  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  bool pump(int timeout_ms);

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string out_;
  std::string err_;
};

// Runs the program to its end: {exit code, stdout, stderr}.
struct DumpRun {
  int code;
  std::string out;
  std::string err;
};
DumpRun run_dump(const std::vector<std::string>& args, const std::string& input = "");
