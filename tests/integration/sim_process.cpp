/*
 * Runs a program as a child process and takes the first line it prints as the path to use. The
 * constructor builds the arguments, forks and reads that line; a failure on the way leaves path_
 * empty, which is what ok() looks at. A pid_ above 0 marks a child not yet reaped; stop(), which
 * the destructor also calls, turns it into status_.
 */
#include "tests/integration/sim_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/edition.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kLineDeadline = std::chrono::seconds(10);
constexpr auto kExitDeadline = std::chrono::seconds(3);

int ms_left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // Never negative: poll() takes a negative timeout as no limit and would hang the test.
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The first line on `fd`, or "" when none is complete before the deadline.
std::string read_line(int fd, Clock::time_point deadline) {
  std::string line;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms_left(deadline)) <= 0) return "";
    char c;
    // End of file, when the child exits before a full line, also gives "".
    if (read(fd, &c, 1) != 1) return "";
    if (c == '\n') return line;
    line += c;
  }
}

}  // namespace

SimProcess::SimProcess(const std::vector<std::string>& args) {
  if (dir_.path().empty()) return;
  std::vector<std::string> all{FIXDESK_SIM_PROGRAM, "--link", dir_.path() + "/gps", "--transcript",
                               dir_.path() + "/transcript.txt"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers go into the strings of `all`, which must not change from here to execv().
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    // Only async-signal-safe calls until exec. A test that dies (a
    // sanitizer report, a crash) takes its simulator with it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // With this copy of the write end open, read_line() would see no end of file from a dead child
  // and wait out its deadline.
  close(out[1]);
  if (pid_ > 0) path_ = read_line(out[0], Clock::now() + kLineDeadline);
  close(out[0]);
}

SimProcess::~SimProcess() { stop(); }

int SimProcess::stop() {
  if (pid_ <= 0) return status_;
  kill(pid_, SIGTERM);
  int st = 0;
  const auto deadline = Clock::now() + kExitDeadline;
  pid_t got;
  while ((got = waitpid(pid_, &st, WNOHANG)) == 0 && ms_left(deadline) > 0) poll(nullptr, 0, 10);
  if (got == 0) {  // did not go: no clean shutdown
    kill(pid_, SIGKILL);
    waitpid(pid_, &st, 0);
    st = -1;
  }
  // Later calls return the kept status_ and cannot signal another process that got the old number.
  pid_ = -1;
  status_ = (st != -1 && WIFEXITED(st)) ? WEXITSTATUS(st) : -1;
  return status_;
}

std::string SimProcess::transcript() const {
  std::ifstream in(dir_.path() + "/transcript.txt");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> fast_warm_start_args() {
  return {"--edition", fd::kEdition106 ? "106" : "108",
          "--start", "warm",
          "--fix-delay", "1",
          "--warm-fix-delay", "0",
          "--start-time", kSimStartTime,
          "--lat", std::to_string(kSimLatDeg),
          "--lon", std::to_string(kSimLonDeg),
          "--alt", std::to_string(kSimAltM),
          "--answer-delay", "20"};
}
