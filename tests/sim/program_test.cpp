// Runs the fixdesk-sim program on a pseudo-terminal it creates, as the
// program under test will: read the path it prints, open it, talk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "tests/sim/process.h"
#include "tests/support/temp_dir.h"

using simtest::Bytes;
using simtest::SimProcess;
using simtest::wait_for;

// Starts the simulator as a child process, reads the path it prints, opens that path as a terminal
// and exchanges framed requests and replies over it. The tests cover service on the line, the
// symlink and transcript options, reopening and shared holding, and runs that end by themselves. A
// test reads the printed line before it opens the path, and closes its descriptor before it stops
// the child. An exit code of 0 after stop() means that the program caught SIGTERM and returned
// normally, because death by the signal is reported as -1.
TEST(SimProgram, ServesAPseudoTerminalAndStopsCleanly) {
  SimProcess sim({"--fix-delay", "0", "--start", "warm", "--start-time", "2024-05-01T12:00:00"});
  std::string path = sim.first_line();
  ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
  // O_NOCTTY keeps the line from becoming the test process's own controlling terminal.
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  simtest::Frame f;
  // Nothing has been written to the line yet, so this frame must come unasked.
  ASSERT_TRUE(wait_for(fd, 0x84, f));
  EXPECT_EQ(f.data.size(), 36u);
  // The request goes out only after the first wait, since wait_for drops whatever it read beyond
  // the frame it wanted.
  Bytes req = simtest::frame(0x21, {});
  ASSERT_EQ(write(fd, req.data(), req.size()), static_cast<ssize_t>(req.size()));
  ASSERT_TRUE(wait_for(fd, 0x41, f));
  // 1 May 2024 falls in GPS week 2312, which began on 28 April. A week cut to ten bits would read
  // 264 here.
  EXPECT_EQ(simtest::Be{f.data}.i16(4), 2312);
  close(fd);
  EXPECT_EQ(sim.stop(), 0);
}

TEST(SimProgram, MakesAndRemovesTheSymlink) {
  fdtest::TempDir dir("/tmp/fdsimlink");
  std::string link = dir.file("gps"), transcript = dir.file("transcript.txt");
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
  // The child has been waited for by now, so its clean-up and its transcript are finished.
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
}

// The simulator learns of opens and closes from events, not by looking at
// the line each time it wakes: a line opened again is served again, and a
// second holder keeps it served when the first one closes.
TEST(SimProgram, ServesTheLineAgainAndWhileAnybodyHoldsIt) {
  SimProcess sim({"--fix-delay", "0", "--start", "warm", "--start-time", "2024-05-01T12:00:00"});
  std::string path = sim.first_line();
  ASSERT_FALSE(path.empty());
  Bytes req = simtest::frame(0x1F, {});
  simtest::Frame f;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, req.data(), req.size()), static_cast<ssize_t>(req.size()));
    EXPECT_TRUE(wait_for(fd, 0x45, f));
    close(fd);
  }
  // Both descriptors are open before the first is closed, so the line is never without a holder.
  int first = open(path.c_str(), O_RDWR | O_NOCTTY);
  int second = open(path.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  close(first);
  ASSERT_EQ(write(second, req.data(), req.size()), static_cast<ssize_t>(req.size()));
  EXPECT_TRUE(wait_for(second, 0x45, f));
  close(second);
  EXPECT_EQ(sim.stop(), 0);
}

TEST(SimProgram, BadCommandLineExitsWithAMessage) {
  SimProcess sim({"--lat", "north"});
  // first_line() is also empty after a timeout, so the exit code below is what shows a refusal.
  EXPECT_EQ(sim.first_line(), "");
  EXPECT_EQ(sim.stop(), 2);  // bad usage
}

TEST(SimProgram, HelpAndVersionOnStdout) {
  struct Case {
    const char* option;
    const char* pattern;  // the whole output
  } cases[] = {
      {"--help", "Usage: fixdesk-sim \\[options\\]\n[\\s\\S]*--replay FILE[\\s\\S]*--version[\\s\\S]*\n"},
      {"--version", "fixdesk-sim \\(FIXDESK\\) [0-9]+\\.[0-9]+\\.[0-9]+\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    SimProcess sim({c.option});
    std::string out = sim.output();
    EXPECT_TRUE(std::regex_match(out, std::regex(c.pattern))) << out;
    // No signal is sent here: the program has to end by itself.
    EXPECT_EQ(sim.exit_code(), 0);
  }
}
