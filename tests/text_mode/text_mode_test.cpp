// The text mode as a user runs it: `fixdesk -t -c PTY` against a running
// fixdesk-sim, with the program's directory in a scratch folder. Checks the
// console text, what the sensor received and the rewritten file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/edition.h"
#include "sensor/init_data.h"
#include "tests/startup/startup_support.h"

namespace {

const std::string kProgram =
    std::string(FIXDESK_BINARY_DIR) + (fd::kEdition106 ? "/app/fixdesk6" : "/app/fixdesk");
const std::string kSim = std::string(FIXDESK_BINARY_DIR) + "/sim/fixdesk-sim";

// A child process with its standard output on a pipe and no terminal.
class Process {
 public:
  Process(const std::vector<std::string>& args, const std::string& home) {
    int pipe_fds[2];
    EXPECT_EQ(pipe(pipe_fds), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(pipe_fds[1], STDOUT_FILENO);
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
      if (n <= 0) return false;
      output_.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }
  // Reads to the end and waits; the exit code (-1 when killed or too slow).
  int finish(int seconds = 30) {
    read_until(std::string(1, '\0'), seconds);  // never printed: reads to the end
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void signal(int sig) { kill(pid_, sig); }
  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool waited_ = false;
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

GpsInitData read_record(const std::string& path) {
  const auto bytes = read_file(path);
  EXPECT_EQ(bytes.size(), sizeof(GpsInitData));
  GpsInitData record{};
  std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
  return record;
}

using Ids = std::vector<std::string>;
Ids opening() {
  Ids ids = {"1F", "1F", "26", "24", "35"};
  if (fd::kEdition106) ids.push_back("26");
  return ids;
}
Ids operator+(Ids a, const Ids& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// 1.08 asks for the machine status and then the health; 1.06 asked for the
// health before and now only for the machine status.
const Ids kQueries = fd::kEdition106 ? Ids{"26"} : Ids{"26", "26"};

constexpr const char* kHeading = "The following items are valid in the initialization data field:\n";

TEST(TextMode, FirstRunWithoutFile) {
  TempHome home;
  Sim sim(home, {});
  Process run({kProgram, "-t", "-c", sim.pty(), "-H", "2", "-M", "30"}, home.dir());
  EXPECT_EQ(run.finish(), 0);
  const std::string path = home.path("gpsinit.dat");
  const std::string summary = std::string(kHeading) + "No SV Almanac Pages are available.\n" +
                              "The application has stored a local time zone offset\n";
  EXPECT_EQ(run.output(), "Warning: Initialization data file '" + path + "' not found!\n" +
                              "\tGPS Sensor will NOT be provided with initialization data!\n" +
                              summary + "\n" + "Initializing GPS Sensor, Please Wait......Done!\n\n" +
                              "\n" + summary + "\n");
  const GpsInitData record = read_record(path);
  EXPECT_EQ(+record.offset_hours, 2);
  EXPECT_EQ(+record.offset_minutes, 30);
  EXPECT_EQ(+record.offset_valid, 1);
  EXPECT_EQ(+record.almanac_mask, 0u);
  // No fix yet: nothing to hand back next time but the offset; the time was set.
  EXPECT_EQ(sim.stop(), opening() + kQueries + Ids{"2E"});
}

TEST(TextMode, SecondRunHandsBackTheFirstRunsData) {
  TempHome home;
  {
    Sim warm(home, {"--start", "warm", "--fix-delay", "0", "--warm-fix-delay", "0"});
    Process first({kProgram, "-t", "-c", warm.pty(), "-H", "-5"}, home.dir());
    EXPECT_EQ(first.finish(), 0);
    EXPECT_NE(first.output().find("\nThe last known position is stored.\n"), std::string::npos)
        << first.output();
    warm.stop();
  }
  const GpsInitData stored = read_record(home.path("gpsinit.dat"));
  EXPECT_EQ(+stored.position_valid, 1);
  EXPECT_NEAR(+stored.last_latitude, 45.0 * 3.14159265358979 / 180, 0.001);

  Sim cold(home, {});
  Process second({kProgram, "-t", "-c", cold.pty()}, home.dir());
  EXPECT_EQ(second.finish(), 0);
  const std::string& text = second.output();
  EXPECT_EQ(text.find("Warning"), std::string::npos) << text;
  EXPECT_EQ(text.find(std::string(kHeading) + "No SV Almanac Pages are available.\n" +
                      "The last known position is stored.\n"),
            0u)
      << text;
  EXPECT_NE(text.find("Please Wait......Done!\n\n"), std::string::npos) << text;
  // The stored position and, with the stored offset, the time went out.
  const Ids ids = cold.stop();
  const Ids want = opening() + kQueries + Ids{"32", "2E"};
  ASSERT_GE(ids.size(), want.size());
  EXPECT_EQ(Ids(ids.begin(), ids.begin() + static_cast<long>(want.size())), want);
  EXPECT_EQ(+read_record(home.path("gpsinit.dat")).offset_hours, -5);
}

TEST(TextMode, IoOptionsOnly) {
  TempHome home;
  Sim sim(home, {});
  Process run({kProgram, "-t", "-I", "-H", "1", "-c", sim.pty()}, home.dir());
  EXPECT_EQ(run.finish(), 0);
  EXPECT_NE(run.output().find("Initializing GPS Sensor I/O options ONLY, Please Wait......Done!\n\n"),
            std::string::npos)
      << run.output();
  EXPECT_TRUE(file_exists(home.path("gpsinit.dat")));
  const Ids ids = sim.stop();
  ASSERT_GE(ids.size(), opening().size());
  EXPECT_EQ(Ids(ids.begin(), ids.begin() + static_cast<long>(opening().size())), opening());
  for (size_t i = opening().size(); i < ids.size(); ++i) EXPECT_EQ(ids[i], "21");  // only the capture's ask
}

TEST(TextMode, TerminatedDuringStartUpStillSaves) {
  TempHome home;
  Sim sim(home, {});
  Process run({kProgram, "-t", "-H", "3", "-c", sim.pty()}, home.dir());
  ASSERT_TRUE(run.read_until("Please Wait...")) << run.output();
  run.signal(SIGTERM);
  EXPECT_EQ(run.finish(), 0);
  EXPECT_NE(run.output().find("\nStopped: the GPS Sensor was not initialized.\n\n"), std::string::npos)
      << run.output();
  EXPECT_EQ(+read_record(home.path("gpsinit.dat")).offset_hours, 3);
  sim.stop();
}

TEST(TextMode, DeviceThatCannotBeOpenedIsNamedAndTheRunStillSaves) {
  TempHome home;
  const std::string device = home.path("no-such-tty");
  Process run({kProgram, "-t", "-c", device}, home.dir());
  EXPECT_EQ(run.finish(), 0);
  EXPECT_NE(run.output().find("Error: The GPS sensor's port cannot be opened: " + device + ": "),
            std::string::npos)
      << run.output();
  EXPECT_NE(run.output().find("ERROR: Initializing GPS, Return Code = -3"), std::string::npos)
      << run.output();
  EXPECT_TRUE(file_exists(home.path("gpsinit.dat")));
}

TEST(TextMode, HelpEndsWithOneAndTouchesNothing) {
  TempHome home;
  Process run({kProgram, "-t", "-?"}, home.dir());
  EXPECT_EQ(run.finish(), 1);
  EXPECT_NE(run.output().find("help: program_name"), std::string::npos);
  EXPECT_FALSE(file_exists(home.path("gpsinit.dat")));
}

}  // namespace
