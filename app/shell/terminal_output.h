// The windowed run's output to its terminal, which never holds a stop up.
//
// A terminal whose reader has stopped (a stalled remote session, a
// suspended multiplexer) takes no more bytes, and a plain write to it
// sleeps for as long as the stall lasts: a stop signal then could not end
// the run, and a later kill would lose the initialization data. So the
// terminal is written through a description of its own opened without
// blocking: a write that cannot go on waits for the terminal with poll,
// which the stop's wake-up signal breaks. Once a stop is asked for, the
// terminal gets a short time more (the last update and the restore of the
// screen go out on a live terminal), and after that what it cannot take at
// once is dropped, so the shutdown runs whatever the terminal does.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string_view>

class TerminalOutput {
 public:
  // Whether a stop is asked for; polled while the terminal takes nothing.
  using StopQuery = bool (*)(void* context);

  // After a stop, output is dropped once the terminal has taken nothing
  // for kStalledFor (since the stop or since it last took bytes), or once
  // kAfterStop has passed: a slow terminal gets the last update and the
  // restore of the screen, a stalled one holds the end up by no more.
  static constexpr std::chrono::milliseconds kStalledFor{400};
  static constexpr std::chrono::milliseconds kAfterStop{700};

  TerminalOutput() = default;
  ~TerminalOutput();  // gives stdout back
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;

  // Opens the terminal on standard output anew, without blocking. When it
  // is no terminal or cannot be opened, the writes below are plain blocking
  // writes to standard output and takeStdout does nothing.
  void open(StopQuery stopped, void* context);
  // Writes all of `bytes`, as described above. False when the terminal
  // failed (hung up, say) or the rest was dropped after a stop.
  bool write(std::string_view bytes);
  // From here on stdout goes through write(), fully buffered in
  // `bufferSize` bytes (one update, one write). After the toolkit has set
  // up the terminal: it takes the descriptor numbers from stdout then.
  void takeStdout(std::size_t bufferSize);
  // stdout as it was before takeStdout (flushed first).
  void giveBackStdout();
  // When output was dropped after a stop (the terminal had stalled):
  // standard output and standard error, where they are this terminal,
  // are pointed at /dev/null, so nothing the program still writes there
  // (the notes after the shutdown) can hold its end up.
  void silenceIfStalled();

 private:
  // Sleeps until the terminal takes bytes again; false when the rest is to
  // be dropped.
  bool waitWritable();

  int fd_ = -1;
  StopQuery stopped_ = nullptr;
  void* context_ = nullptr;
  std::FILE* stream_ = nullptr;  // stdout while taken
  std::FILE* saved_ = nullptr;   // stdout before
  bool stop_seen_ = false;
  bool dropping_ = false;
  std::chrono::steady_clock::time_point stopped_at_;
  std::chrono::steady_clock::time_point progress_at_;  // the terminal last took bytes
};
