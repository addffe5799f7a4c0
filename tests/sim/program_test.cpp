// Runs the fixdesk-sim program on a pseudo-terminal it creates, as the
// program under test will: read the path it prints, open it, talk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/sim/decode.h"

using simtest::Bytes;

namespace {

const char kProgram[] = FIXDESK_BINARY_DIR "/sim/fixdesk-sim";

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
  int stop() {
    if (pid_ <= 0) return status_;
    kill(pid_, SIGTERM);
    int st = 0;
    waitpid(pid_, &st, 0);
    pid_ = -1;
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int status_ = -1;
};

// Collects frames from fd until one with `id` arrives (10 s guard).
bool wait_for(int fd, uint8_t id, simtest::Frame& got) {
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

}  // namespace

TEST(SimProgram, ServesAPseudoTerminalAndStopsCleanly) {
  SimProcess sim({"--fix-delay", "0", "--start", "warm", "--start-time", "2024-05-01T12:00:00"});
  std::string path = sim.first_line();
  ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  simtest::Frame f;
  ASSERT_TRUE(wait_for(fd, 0x84, f));
  EXPECT_EQ(f.data.size(), 36u);
  Bytes req = simtest::frame(0x21, {});
  ASSERT_EQ(write(fd, req.data(), req.size()), static_cast<ssize_t>(req.size()));
  ASSERT_TRUE(wait_for(fd, 0x41, f));
  EXPECT_EQ(simtest::Be{f.data}.i16(4), 2312);
  close(fd);
  EXPECT_EQ(sim.stop(), 0);
}

TEST(SimProgram, MakesAndRemovesTheSymlink) {
  std::string link = testing::TempDir() + "fixdesk-sim-link-" + std::to_string(getpid());
  std::string transcript = link + ".txt";
  {
    SimProcess sim({"--link", link, "--transcript", transcript, "--fix-delay", "0"});
    EXPECT_EQ(sim.first_line(), link);
    struct stat st{};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    int fd = open(link.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    Bytes req = simtest::frame(0x1F, {});
    ASSERT_EQ(write(fd, req.data(), req.size()), static_cast<ssize_t>(req.size()));
    simtest::Frame f;
    EXPECT_TRUE(wait_for(fd, 0x45, f));
    close(fd);
    EXPECT_EQ(sim.stop(), 0);
  }
  struct stat st{};
  EXPECT_NE(lstat(link.c_str(), &st), 0) << "symlink removed at exit";
  FILE* t = fopen(transcript.c_str(), "r");
  ASSERT_TRUE(t);
  char line[512];
  bool seen = false;
  while (fgets(line, sizeof line, t))
    if (std::string(line).find("RX 1F version-request") != std::string::npos) seen = true;
  fclose(t);
  EXPECT_TRUE(seen);
  unlink(transcript.c_str());
}

TEST(SimProgram, BadCommandLineExitsWithAMessage) {
  SimProcess sim({"--lat", "north"});
  EXPECT_EQ(sim.first_line(), "");
  EXPECT_EQ(sim.stop(), 1);
}
