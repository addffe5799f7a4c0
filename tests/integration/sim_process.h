// The fixdesk-sim program as a child process of the test: started on a
// pseudo-terminal behind a symlink in a fresh temporary directory, stopped
// with SIGTERM (SIGKILL when it does not go within a few seconds), and by
// the system when the test process dies first.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end; empty path() when it could not be made.
struct TempDir : fdtest::TempDir {
  TempDir() : fdtest::TempDir((std::filesystem::temp_directory_path() / "fixdesk-integration-").string()) {}
};

class SimProcess {
 public:
  // Starts the simulator with `args` plus --link <dir>/gps and
  // --transcript <dir>/transcript.txt. ok() tells whether it printed its
  // line within the deadline.
  explicit SimProcess(const std::vector<std::string>& args);
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  bool ok() const { return !path_.empty(); }
  // The path the simulator printed (the symlink to its pseudo-terminal).
  const std::string& path() const { return path_; }
  // Stops it (idempotent); returns its exit status, -1 when it did not exit
  // normally or never ran.
  int stop();
  // The transcript it wrote; complete once stop() returned.
  std::string transcript() const;

 private:
  TempDir dir_;
  std::string path_;
  pid_t pid_ = -1;
  int status_ = -1;
};

// Simulator arguments for a fast warm start of this build's edition at a
// fixed place and time (kSimWeek / kSimTowAtStart below).
std::vector<std::string> fast_warm_start_args();

// 2024-06-01 12:00:00 UTC, and the GPS time the sensor gives for it.
inline constexpr const char* kSimStartTime = "1717243200";
inline constexpr int kSimWeek = 2316;
inline constexpr double kSimTowAtStart = 561618.0;  // UTC offset 18 s included
inline constexpr double kSimLatDeg = 47.5;
inline constexpr double kSimLonDeg = 8.5;
inline constexpr double kSimAltM = 400.0;
