// Text mode with --listen, as a user runs it against fixdesk-sim: a report
// line per position, nothing sent, the initialization data file left alone,
// and a recording that replays to the same positions.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/startup/startup_support.h"
#include "tests/text_mode/programs.h"

namespace {

using fdtest::kProgram;
using fdtest::Process;
using fdtest::Sim;

const std::string kCapture = std::string(FIXDESK_SOURCE_DIR) + "/tests/data/captures/field-moving-lla.bin";
constexpr std::size_t kCapturePositions = 40;  // 0x84 packets in it

std::vector<std::string> reportLines(const std::string& output) {
  std::vector<std::string> lines;
  for (std::size_t at = output.find("Pos: "); at != std::string::npos; at = output.find("Pos: ", at + 1)) {
    const std::size_t end = output.find('\n', at);
    if (end == std::string::npos) break;
    lines.push_back(output.substr(at, end - at));
  }
  return lines;
}

// Reads the program's output until it holds `count` report lines (or a
// while has passed).
void readPositions(Process& run, std::size_t count, int seconds = 30) {
  for (int i = 0; i < seconds && reportLines(run.output()).size() < count; ++i)
    run.read_until(std::string(1, '\0'), 1);
}

// Polls until `path` holds `size` bytes.
bool waitForSize(const std::string& path, std::size_t size) {
  for (int i = 0; i < 200; ++i) {
    if (read_file(path).size() >= size) return true;
    usleep(50'000);
  }
  return false;
}

TEST(ListenText, ReplayedCaptureShowsItsPositions) {
  TempHome home;
  const std::vector<unsigned char> stored(2500, 0x5A);
  write_file(home.path("gpsinit.dat"), stored);
  Sim sim(home, {"--replay", kCapture});  // at the line's own rate
  const std::string recording = home.path("session.bin");
  Process run({kProgram, "-t", "--listen", "-c", sim.pty(), "--record", recording, "--record-both"},
              home.dir());
  readPositions(run, kCapturePositions);
  const std::vector<std::string> lines = reportLines(run.output());
  ASSERT_EQ(lines.size(), kCapturePositions) << run.output();
  EXPECT_NE(lines.front().find("by 087"), std::string::npos) << lines.front();
  // The receiver stamps GPS time; its time reports give the 14 s to UTC.
  EXPECT_NE(lines.front().find("W UTC TOF: FRI 04:09:34.000"), std::string::npos) << lines.front();
  EXPECT_NE(lines.back().find("UTC TOF: FRI 04:10:13.000"), std::string::npos) << lines.back();
  // The whole capture came and was recorded byte for byte.
  EXPECT_TRUE(waitForSize(recording, read_file(kCapture).size()));
  run.signal(SIGINT);
  EXPECT_EQ(run.finish(), 0);
  EXPECT_EQ(read_file(recording), read_file(kCapture));
  EXPECT_TRUE(file_exists(recording + ".sent"));
  EXPECT_TRUE(read_file(recording + ".sent").empty()) << "a listen-only run sent bytes";
  EXPECT_EQ(read_file(home.path("gpsinit.dat")), stored);
  // Neither read (no summary of it) nor written.
  EXPECT_EQ(run.output().find("The following items are valid"), std::string::npos) << run.output();
  EXPECT_EQ(run.output().find("Warning"), std::string::npos) << run.output();
}

// The packet ids of the frames in `bytes` (DLE id ... DLE ETX, DLE doubled
// inside), as the simulator's transcript writes them.
std::vector<std::string> frameIds(const std::vector<unsigned char>& bytes) {
  std::vector<std::string> ids;
  bool inFrame = false, dle = false;
  for (unsigned char b : bytes) {
    if (!inFrame) {
      if (dle && b != 0x10 && b != 0x03) {
        char id[3];
        std::snprintf(id, sizeof id, "%02X", b);
        ids.push_back(id);
        inFrame = true;
      }
      dle = !dle && b == 0x10;
      continue;
    }
    if (dle && b == 0x03) inFrame = false;
    dle = !dle && b == 0x10;
  }
  return ids;
}

// A run that talks to the sensor records what it sent in FILE.sent: the
// frames of the start-up and the shutdown, the ones the sensor received.
TEST(ListenText, RecordBothKeepsWhatWasSent) {
  TempHome home;
  Sim sim(home, {});
  const std::string recording = home.path("session.bin");
  Process run({kProgram, "-t", "-c", sim.pty(), "--record", recording, "--record-both"}, home.dir());
  EXPECT_EQ(run.finish(), 0) << run.output();
  const std::vector<std::string> sent = frameIds(read_file(recording + ".sent"));
  ASSERT_FALSE(sent.empty());
  // The last frames may still be on their way to the simulator.
  const auto receivedCount = [&] {
    std::ifstream in(home.path("sim.txt"));
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) n += line.find(" RX ") != std::string::npos;
    return n;
  };
  for (int i = 0; i < 200 && receivedCount() < sent.size(); ++i) usleep(50'000);
  EXPECT_EQ(sent, sim.stop());
}

TEST(ListenText, LiveSensorIsSentNothing) {
  TempHome home;
  Sim sim(home, {"--fix-delay", "1"});
  Process run({kProgram, "-t", "--listen", "-c", sim.pty()}, home.dir());
  readPositions(run, 3);
  EXPECT_GE(reportLines(run.output()).size(), 3u) << run.output();
  run.signal(SIGINT);
  EXPECT_EQ(run.finish(), 0);
  EXPECT_TRUE(sim.stop().empty()) << "the sensor received packets";
  EXPECT_FALSE(file_exists(home.path("gpsinit.dat")));
}

// Nobody asked the sensor for UTC, so it stamps GPS time (18 s ahead of
// the simulator's UTC, which starts at 12:00:00): the line shows UTC.
TEST(ListenText, GpsStampedFixesShowTheirUtc) {
  TempHome home;
  Sim sim(home, {"--fix-delay", "1"});
  Process run({kProgram, "-t", "--listen", "-c", sim.pty()}, home.dir());
  readPositions(run, 2);
  run.signal(SIGINT);
  EXPECT_EQ(run.finish(), 0);
  const std::vector<std::string> lines = reportLines(run.output());
  ASSERT_GE(lines.size(), 2u) << run.output();
  const std::size_t at = lines.front().find("UTC TOF: SAT 12:00:");
  ASSERT_NE(at, std::string::npos) << lines.front();
  EXPECT_LT(std::stoi(lines.front().substr(at + 19, 2)), 15) << lines.front();
}

// A session recorded live and replayed later shows the same positions, in
// the same order (the replay may show one more: bytes recorded after the
// last line was printed).
TEST(ListenText, RecordingReplaysToTheSamePositions) {
  TempHome home;
  const std::string recording = home.path("live.bin");
  std::vector<std::string> live;
  {
    Sim sim(home, {"--fix-delay", "1"});
    Process run({kProgram, "-t", "--listen", "-c", sim.pty(), "--record", recording}, home.dir());
    readPositions(run, 4);
    run.signal(SIGINT);
    EXPECT_EQ(run.finish(), 0);
    live = reportLines(run.output());
  }
  ASSERT_GE(live.size(), 4u);
  Sim replay(home, {"--replay", recording});
  Process run({kProgram, "-t", "--listen", "-c", replay.pty()}, home.dir());
  readPositions(run, live.size());
  run.signal(SIGINT);
  EXPECT_EQ(run.finish(), 0);
  std::vector<std::string> replayed = reportLines(run.output());
  ASSERT_GE(replayed.size(), live.size()) << run.output();
  replayed.resize(live.size());
  EXPECT_EQ(replayed, live);
}

// The recording named the sensor's own line: refused, so what was received
// is not sent back onto the line.
TEST(ListenText, RecordingOntoTheLineItselfIsRefused) {
  TempHome home;
  Sim sim(home, {"--fix-delay", "1"});
  Process run({kProgram, "-t", "--listen", "-c", sim.pty(), "--record", sim.pty()}, home.dir());
  readPositions(run, 3);
  run.signal(SIGINT);
  EXPECT_EQ(run.finish(), 0);
  EXPECT_NE(run.errors().find("Cannot record: " + sim.pty() + ": not a regular file or FIFO"), std::string::npos)
      << run.errors();
  EXPECT_GE(reportLines(run.output()).size(), 3u) << run.output();
  EXPECT_TRUE(sim.stop().empty()) << "the sensor received packets";
}

TEST(ListenText, RecordingThatCannotBeOpenedIsToldAndTheRunGoesOn) {
  TempHome home;
  Sim sim(home, {"--replay", kCapture});  // at the line's own rate
  Process run({kProgram, "-t", "--listen", "-c", sim.pty(), "--record", home.path("no/such/dir/x.bin")},
              home.dir());
  readPositions(run, 2);
  run.signal(SIGINT);
  EXPECT_EQ(run.finish(), 0);
  EXPECT_NE(run.errors().find("Cannot record: " + home.path("no/such/dir/x.bin") + ": No such file"),
            std::string::npos)
      << run.errors();
  EXPECT_GE(reportLines(run.output()).size(), 2u);
}

}  // namespace
