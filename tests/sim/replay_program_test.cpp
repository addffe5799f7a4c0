// fixdesk-sim --replay: the real receivers' captures played on the line,
// byte for byte, paced by the simulator's own clock (its transcript).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <atomic>
#include <thread>
#include <vector>

#include "tests/sim/process.h"
#include "tests/support/temp_dir.h"

using simtest::Bytes;
using simtest::SimProcess;

namespace {

const std::string kCaptures = FIXDESK_SOURCE_DIR "/tests/data/captures/";
const char* const kCaptureNames[] = {"field-2d-xyz.bin", "field-moving-lla.bin", "field-static-3d.bin",
                                     "field-static.bin", "timing-a.bin",         "timing-b.bin"};

// An unreadable file gives the same empty result as an empty one. Callers that compare whole
// captures assert that it isn't empty first, or nothing would match nothing.
Bytes file_bytes(const std::string& path) {
  auto s = fdtest::slurp(path);
  return s ? Bytes(s->begin(), s->end()) : Bytes{};
}

// Reads until `n` bytes have come (or 10 s without any).
Bytes read_bytes(int fd, size_t n) {
  Bytes got;
  uint8_t buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (got.size() < n && poll(&p, 1, 10000) > 0) {
    // Never asks for more than is still missing, so surplus bytes stay on the line, where a later
    // poll can find them.
    ssize_t k = read(fd, buf, std::min(sizeof buf, n - got.size()));
    if (k <= 0) break;
    got.insert(got.end(), buf, buf + k);
  }
  return got;
}

struct Chunk {
  int64_t ms;      // the replay clock
  uint64_t total;  // bytes sent by then
};

// The transcript's "replay" lines.
std::vector<Chunk> chunks(const std::string& transcript) {
  std::vector<Chunk> out;
  FILE* f = fopen(transcript.c_str(), "r");
  if (!f) return out;
  char line[256];
  while (fgets(line, sizeof line, f)) {
    int64_t s;
    int ms;
    unsigned long long bytes, total;
    // Lines of other kinds match fewer than four fields and are skipped. The fraction must have
    // three digits, as it is read as whole milliseconds: "1.050" gives 1 and 50, so 1050 ms.
    if (sscanf(line, "%" SCNd64 ".%d -- replay bytes=%llu total=%llu", &s, &ms, &bytes, &total) == 4)
      out.push_back({s * 1000 + ms, total});
  }
  fclose(f);
  return out;
}

// Waits (10 s guard) until the transcript says the recording has gone out.
bool replay_done(const std::string& transcript) {
  // 500 tries 20 ms apart make up the 10 s. The file is read anew each time because the simulator
  // is still writing it.
  for (int i = 0; i < 500; ++i) {
    auto t = fdtest::slurp(transcript);
    if (t && t->find("-- replay done") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

class SimReplayProgram : public ::testing::Test {
 protected:
  // Declared before the two paths, whose initializers use it: members are set up in the order of
  // declaration.
  fdtest::TempDir dir{"/tmp/fdsimreplay"};
  std::string link = dir.file("gps"), transcript = dir.file("transcript.txt");
};

}  // namespace

TEST_F(SimReplayProgram, PlaysEachCaptureExactlyAndAnswersNothing) {
  for (const char* name : kCaptureNames) {
    SCOPED_TRACE(name);
    Bytes want = file_bytes(kCaptures + name);
    ASSERT_FALSE(want.empty());
    // At 50000 bytes a second up to 10000 bytes fall due in each 200 ms slot, which keeps the runs
    // short. The link path is used again for each capture, so each simulator has to be stopped
    // before the next one starts.
    SimProcess sim({"--replay", kCaptures + name, "--rate", "50000", "--link", link, "--transcript", transcript});
    ASSERT_EQ(sim.first_line(), link);
    int fd = open(link.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    // Requests that the simulator answers when it isn't replaying. An answer mixed into the
    // recording would break the comparison below; one sent after it would be caught by the poll.
    for (uint8_t id : {0x1F, 0x21, 0x26}) {
      Bytes req = simtest::frame(id, {});
      ASSERT_EQ(write(fd, req.data(), req.size()), static_cast<ssize_t>(req.size()));
    }
    EXPECT_EQ(read_bytes(fd, want.size()), want);
    // Without this wait, silence on the line could be just the gap between two chunks.
    ASSERT_TRUE(replay_done(transcript));
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << "nothing after the recording: no answers";
    ASSERT_FALSE(chunks(transcript).empty());
    EXPECT_EQ(chunks(transcript).back().total, want.size());
    close(fd);
    EXPECT_EQ(sim.stop(), 0);
  }
}

TEST_F(SimReplayProgram, LoopsRoundTheCapture) {
  std::string path = kCaptures + "field-moving-lla.bin";
  Bytes once = file_bytes(path);
  ASSERT_FALSE(once.empty());
  // Three rounds contain two joins, so a byte lost or repeated where the end meets the beginning
  // shows up.
  Bytes thrice;
  for (int i = 0; i < 3; ++i) thrice.insert(thrice.end(), once.begin(), once.end());
  SimProcess sim({"--replay", path, "--loop", "--rate", "50000", "--link", link});
  ASSERT_EQ(sim.first_line(), link);
  int fd = open(link.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(read_bytes(fd, thrice.size()), thrice);
  close(fd);
  EXPECT_EQ(sim.stop(), 0);
}

// By the simulator's clock, each chunk brings the total to what the rate
// allows at the start of its 200 ms slot: never ahead of the line, never behind.
TEST_F(SimReplayProgram, PacesAtTheRate) {
  struct Case {
    const char* legend;
    std::vector<std::string> args;
    double rate;
  } cases[] = {
      {"the line's rate by default", {}, 873},
      {"--rate", {"--rate", "3000"}, 3000},
  };
  std::string path = kCaptures + "field-static-3d.bin";
  Bytes want = file_bytes(path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::vector<std::string> args{"--replay", path, "--link", link, "--transcript", transcript};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SimProcess sim(args);
    ASSERT_EQ(sim.first_line(), link);
    int fd = open(link.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    // For 873 bytes a second this is 523.8, cut to 523: just what is due at 600 ms.
    auto n = static_cast<size_t>(c.rate * 0.6);  // three chunks
    Bytes got = read_bytes(fd, n);
    // The capture must hold at least n bytes for this range to exist, 1800 in the faster case.
    EXPECT_EQ(got, Bytes(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(n)));
    close(fd);
    EXPECT_EQ(sim.stop(), 0);
    // Read only after stop(), when the simulator can no longer add to the transcript.
    std::vector<Chunk> sent = chunks(transcript);
    // Two rather than three, since a late wake-up can merge slots into one chunk.
    ASSERT_GE(sent.size(), 2u);
    uint64_t last = 0;
    for (const Chunk& k : sent) {
      SCOPED_TRACE(k.ms);
      // The integer division rounds down to the slot's start: a chunk logged at 415 ms counts as
      // 400, so at 873 bytes a second the total must be 349.
      EXPECT_EQ(k.total, static_cast<uint64_t>(std::floor(c.rate * static_cast<double>(k.ms / 200 * 200) / 1000)));
      EXPECT_GT(k.total, last);
      last = k.total;
    }
  }
}

// A recording without end (a FIFO fed for ever, as /dev/zero would be) is
// played from the start, not read whole first: the line is offered while
// its writer still writes, and the memory stays small.
TEST_F(SimReplayProgram, AnEndlessRecordingIsPlayedAsItIsRead) {
  const std::string fifo = dir.file("endless");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto old_handler = signal(SIGPIPE, SIG_IGN);
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> written{0};
  std::thread writer([&] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    const std::vector<char> zeros(1 << 16, '\0');
    for (ssize_t n; !stop && (n = write(fd, zeros.data(), zeros.size())) > 0;) written += static_cast<uint64_t>(n);
    close(fd);
  });
  const pid_t sim = fork();
  if (sim == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execl(simtest::kProgram, simtest::kProgram, "--replay", fifo.c_str(), "--link", link.c_str(), nullptr);
    _exit(127);
  }
  struct stat st{};
  const bool offered = [&] {
    for (int i = 0; i < 500; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(20)))
      if (lstat(link.c_str(), &st) == 0) return true;
    return false;
  }();
  EXPECT_TRUE(offered) << written << " bytes written, no line";
  kill(sim, SIGTERM);
  int status = 0;
  rusage usage{};
  wait4(sim, &status, 0, &usage);
  stop = true;
  close(open(fifo.c_str(), O_RDONLY | O_NONBLOCK));  // a writer still waiting for a reader goes on, and ends
  writer.join();
  signal(SIGPIPE, old_handler);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_LT(usage.ru_maxrss, 32 * 1024) << "KiB at the most";
}

TEST_F(SimReplayProgram, AMissingOrEmptyRecordingExitsWith2) {
  std::string empty = dir.file("empty.bin");
  // Opening for writing and closing at once creates the file with no content.
  fclose(fopen(empty.c_str(), "w"));
  for (const std::string& path : {dir.file("missing.bin"), empty}) {
    SCOPED_TRACE(path);
    SimProcess sim({"--replay", path, "--link", link});
    EXPECT_EQ(sim.first_line(), "") << "no line offered";
    // The program ends without a signal here. Code 2 sets a bad recording apart from a bad command
    // line, which gives 1.
    EXPECT_EQ(sim.exit_code(), 2);
  }
}
