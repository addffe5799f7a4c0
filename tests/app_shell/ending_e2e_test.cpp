// How a windowed run ends, end to end in a terminal (tmux) against the
// simulator: each stop signal, wherever the program stands, ends it as Alt-X
// does (exit code 0, initialization data written); a device that cannot be
// opened is named on the screen and again after it. One binary per edition,
// each running its own program.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "platform/edition.h"
#include "sensor/init_data.h"

namespace {

using namespace e2e;

const std::string kProgram = fd::kEdition106 ? kFixdesk6 : kFixdesk;
constexpr const char* kInitializing = "Initializing...";

// The program in its own pane, its process id written to a file first (it
// then replaces the shell that wrote it).
std::string runRecordingPid(const std::string& pidFile, const std::string& command) {
  return "sh -c " + quote("echo $$ > " + quote(pidFile) + "; exec " + command);
}

pid_t readPid(const std::string& pidFile) {
  pid_t pid = 0;
  waitUntil([&] { return (pid = static_cast<pid_t>(std::atoi(readFile(pidFile).c_str()))) > 0; }, 10);
  return pid;
}

// Where the program stands when the signal comes.
// kIntervalAgain: the interval dialog that came back after a 0, which a
// cancel alone does not end.
enum class Where { kNotice, kMainScreen, kDialog, kIntervalAgain, kMessageBox };

struct SignalCase {
  const char* legend;
  int signal;
  Where where;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.legend; }

class StopSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(StopSignal, EndsAsAltXDoesAndWritesTheInitFile) {
  const SignalCase& c = GetParam();
  Scratch scratch;
  // A configuration file, so no "Does Not Exist" box stands over the screen.
  writeFile(scratch.dir + "/FIXDESK.CFG", "5,00:00,FIXDESK.LOG");
  // During the notice the sensor stays silent, so the start-up waits behind
  // it until the signal comes.
  Simulator sim{scratch.dir + "/gps",
                c.where == Where::kNotice ? "--silence 0:300" : "--start warm --warm-fix-delay 1"};
  const std::string pidFile = scratch.dir + "/program.pid";
  Terminal term{scratch.dir, runRecordingPid(pidFile, quote(kProgram) + " -c " + quote(scratch.dir + "/gps"))};
  const pid_t pid = readPid(pidFile);
  ASSERT_GT(pid, 0);

  ASSERT_TRUE(term.waitFor(kInitializing, 10)) << term.screen();
  if (c.where != Where::kNotice) {
    // A fix on the screen: the shutdown has a position to capture.
    ASSERT_TRUE(term.waitFor("North", 30)) << term.screen();
  }
  if (c.where == Where::kDialog || c.where == Where::kIntervalAgain) {
    term.keys("M-l");
    ASSERT_TRUE(term.waitFor("Logging interval")) << term.screen();
    term.keys("l");
    ASSERT_TRUE(term.waitFor("LOG Interval")) << term.screen();
  }
  if (c.where == Where::kIntervalAgain) {
    term.text("0");
    term.keys("Enter");
    // Back with the 0 in its line (just inside the dialog's frame).
    ASSERT_TRUE(term.waitFor("\u2551   0 ")) << term.screen();
  }
  if (c.where == Where::kMessageBox) {
    term.keys("M-m");
    ASSERT_TRUE(term.waitFor("Marking is disabled")) << term.screen();
  }
  if (c.where == Where::kNotice) {
    // Still behind the notice: the signal comes during the start-up.
    ASSERT_NE(term.screen().find(kInitializing), std::string::npos) << term.screen();
  }

  ASSERT_EQ(kill(pid, c.signal), 0);
  ASSERT_TRUE(term.waitFor("EXITED rc=", 15)) << term.screen();
  EXPECT_NE(term.screen().find("EXITED rc=0"), std::string::npos) << term.screen();
  EXPECT_EQ(term.screen().find("Program stopped"), std::string::npos) << term.screen();

  const std::string record = readFile(scratch.dir + "/gpsinit.dat");
  ASSERT_EQ(record.size(), sizeof(GpsInitData));
  GpsInitData init{};
  std::memcpy(&init, record.data(), sizeof init);
  if (c.where != Where::kNotice) {
    EXPECT_EQ(+init.position_valid, 1);
  }
  // The interval from before the dialog stands.
  EXPECT_EQ(readFile(scratch.dir + "/FIXDESK.CFG").substr(0, 2), "5,");
}

const SignalCase kSignalCases[] = {
    {"TermDuringNotice", SIGTERM, Where::kNotice},
    {"IntDuringNotice", SIGINT, Where::kNotice},
    {"HupDuringNotice", SIGHUP, Where::kNotice},
    {"TermAtMainScreen", SIGTERM, Where::kMainScreen},
    {"IntAtMainScreen", SIGINT, Where::kMainScreen},
    {"HupAtMainScreen", SIGHUP, Where::kMainScreen},
    {"TermInDialog", SIGTERM, Where::kDialog},
    {"IntInDialog", SIGINT, Where::kDialog},
    {"HupInDialog", SIGHUP, Where::kDialog},
    {"TermInTheIntervalDialogAfterA0", SIGTERM, Where::kIntervalAgain},
    {"TermInMessageBox", SIGTERM, Where::kMessageBox},
    {"IntInMessageBox", SIGINT, Where::kMessageBox},
    {"HupInMessageBox", SIGHUP, Where::kMessageBox},
};

INSTANTIATE_TEST_SUITE_P(Cases, StopSignal, ::testing::ValuesIn(kSignalCases),
                         [](const auto& info) { return std::string(info.param.legend); });

// The system call the main thread of `pid` is in (its number), -1 when it
// runs or is gone.
long systemCallOf(pid_t pid) {
  const std::string now = readFile("/proc/" + std::to_string(pid) + "/syscall");
  return now.empty() || now.compare(0, 7, "running") == 0 ? -1 : std::atol(now.c_str());
}

struct StallCase {
  const char* legend;
  const char* initFile;  // planted before the start; null: none
};

void PrintTo(const StallCase& c, std::ostream* os) { *os << c.legend; }

class StalledTerminal : public ::testing::TestWithParam<StallCase> {};

// A terminal whose reader has stopped (a stalled remote session): the
// program's terminal is a pseudo-terminal read only until the position
// shows, then filled up by the test. The stop still ends the run, and the
// initialization data is written; also when a note about the old file is
// then due on standard error (the same terminal).
TEST_P(StalledTerminal, StopSignalEndsTheRunAndWritesTheInitFile) {
  Scratch scratch;
  writeFile(scratch.dir + "/FIXDESK.CFG", "5,00:00,FIXDESK.LOG");
  if (GetParam().initFile != nullptr) writeFile(scratch.dir + "/gpsinit.dat", GetParam().initFile);
  Simulator sim{scratch.dir + "/gps", "--start warm --warm-fix-delay 1"};
  SilentPty terminal;
  ASSERT_FALSE(terminal.path().empty());
  std::vector<std::string> env = {"TERM=tmux-256color", "LANG=C.UTF-8", "FIXDESK_HOME=" + scratch.dir,
                                  "PATH=/usr/bin:/bin"};
  if (const char* tsan = std::getenv("TSAN_OPTIONS")) env.push_back(std::string("TSAN_OPTIONS=") + tsan);
  std::vector<char*> envp;
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string program = kProgram, option = "-c", gps = scratch.dir + "/gps";
  const std::vector<char*> argv = {program.data(), option.data(), gps.data(), nullptr};
  const pid_t pid = spawnOnTerminal(terminal, terminal, argv, envp, scratch.dir, {25, 80, 0, 0});
  ASSERT_GT(pid, 0);
  int status = 0;
  const auto ended = [&] { return waitpid(pid, &status, WNOHANG) == pid; };

  // Read (the toolkit's queries get no answer) until the position shows.
  std::string out;
  const bool shown = waitUntil(
      [&] {
        char buf[65536];
        for (pollfd p{terminal.master(), POLLIN, 0}; poll(&p, 1, 0) > 0;) {
          const ssize_t n = read(terminal.master(), buf, sizeof buf);
          if (n <= 0) break;
          out.append(buf, static_cast<std::size_t>(n));
        }
        return out.find("North") != std::string::npos;
      },
      40);
  // The reader stops; what the terminal still holds room for, the test
  // takes (the room comes back in steps while the kernel moves the bytes
  // towards the reader, until all its buffers are full).
  const int filler = open(terminal.path().c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  const std::string block(4096, 'x');
  for (pollfd room{filler, POLLOUT, 0}; filler >= 0;)
    if (write(filler, block.data(), block.size()) <= 0 && poll(&room, 1, 200) <= 0) break;
  // The program's next update finds no room: it waits in a write, or in
  // its wait for the terminal.
  constexpr long kWrite = 1, kPoll = 7;
  const bool held = waitUntil(
      [&] {
        const long call = systemCallOf(pid);
        return call == kWrite || call == kPoll;
      },
      10);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  const bool stopped = waitUntil(ended, 10);
  if (!stopped) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  if (filler >= 0) close(filler);
  ASSERT_TRUE(shown) << out;
  EXPECT_TRUE(held);
  ASSERT_TRUE(stopped) << "still held by its terminal";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string record = readFile(scratch.dir + "/gpsinit.dat");
  ASSERT_EQ(record.size(), sizeof(GpsInitData));
  GpsInitData init{};
  std::memcpy(&init, record.data(), sizeof init);
  EXPECT_EQ(+init.position_valid, 1);
}

const StallCase kStallCases[] = {
    {"NoInitFile", nullptr},
    {"WrongSizedInitFileToldAfterTheShutdown", "ten bytes!"},
};

INSTANTIATE_TEST_SUITE_P(Cases, StalledTerminal, ::testing::ValuesIn(kStallCases),
                         [](const auto& info) { return std::string(info.param.legend); });

TEST(StartUp, DeviceThatCannotBeOpenedIsNamedOnTheNoticeAndAfterTheExit) {
  Scratch scratch;
  const std::string device = scratch.dir + "/no-such-tty";
  Terminal term{scratch.dir, quote(kProgram) + " -c " + quote(device)};
  // At once, with the code's text (it has none of its own), not after a
  // sensor initialization on no line. The error stands three seconds: the
  // pane's log keeps it.
  ASSERT_TRUE(waitUntil([&] { return term.timesWritten("Error during start up...") > 0; }, 5)) << term.screen();
  EXPECT_GT(term.timesWritten("Internal system error"), 0u);
  // The reason's wording is the line's; the path and the separator are ours.
  EXPECT_GT(term.timesWritten(device + ": "), 0u);
  ASSERT_TRUE(term.waitFor("EXITED rc=1", 10)) << term.screen();
  // The screen is restored; the same line stands above the exit.
  const std::string after = term.screen();
  const std::size_t line = after.find(device + ": ");
  ASSERT_NE(line, std::string::npos) << after;
  EXPECT_LT(line, after.find("EXITED rc=1")) << after;
  EXPECT_EQ(after.find("Error during start up..."), std::string::npos) << after;
  struct stat st{};
  EXPECT_EQ(stat((scratch.dir + "/gpsinit.dat").c_str(), &st), 0);
}

}  // namespace
