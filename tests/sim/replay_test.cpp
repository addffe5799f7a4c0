// Replay pacing on a hand-advanced clock: bytes fall due at the line's
// rate in 200 ms chunks, in the recording's order, looped or not.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <vector>

#include "sim/replay.h"
#include "tests/support/temp_dir.h"

namespace {

using fd::sim::Bytes;
using fd::sim::Replay;

// Drives a Replay with made-up clock values and checks which bytes fall due, when the next are due
// and when the recording is over. The caller's contract is a loop: due() offers a chunk for the
// given time, sent() reports how much of it was taken, and due() is asked again until it returns
// nothing. A table of steps checks the pacing, a second test plays the same recording from a file
// and from memory side by side, and the last one checks loading and its error messages.
Bytes numbered(size_t n) {
  Bytes b(n);
  // The factor 7 is odd, so the values repeat only after 256 bytes and a smaller slip in position
  // shows up as a mismatch.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
  return b;
}

struct Step {
  int64_t now_ms;
  size_t line_takes = SIZE_MAX;  // bytes the line accepts at this step
};

struct Row {
  const char* legend;
  size_t size;
  bool loop;
  double rate;
  std::vector<Step> steps;
  uint64_t total;                // sent after the last step
  std::optional<int64_t> next;   // next_due_ms() then
};

// Totals are the rate times the start of the current 200 ms slot, rounded down. At 2999 ms the
// slot starts at 2800, and 873 * 2.8 = 2444.4 gives 2444. When the line took only 50 of 174 bytes,
// the next due time stays at 200, already past, until the rest has gone.
const Row kRows[] = {
    {"nothing before the first chunk", 1000, false, 873, {{0}, {199}}, 0, 200},
    {"one chunk at the line's rate", 1000, false, 873, {{200}}, 174, 400},
    {"chunks add up to the rate", 5000, false, 873, {{200}, {400}, {600}, {800}, {1000}}, 873, 1200},
    {"a late wake-up catches up", 5000, false, 873, {{2999}}, 2444, 3000},
    {"the end: done, nothing more due", 100, false, 873, {{200}, {5000}}, 100, std::nullopt},
    {"a loop goes round", 100, true, 1000, {{200}, {400}}, 400, 600},
    {"a full line keeps the rest", 1000, false, 873, {{200, 50}}, 50, 200},
    {"which goes when the line takes it", 1000, false, 873, {{200, 50}, {300}}, 174, 400},
    {"a slow rate waits for a whole byte", 10, false, 1, {{200}, {800}}, 0, 1000},
    {"and sends it then", 10, false, 1, {{1000}}, 1, 2000},
};

}  // namespace

TEST(SimReplay, PacesTheRecording) {
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.legend);
    Bytes data = numbered(r.size);
    Replay replay(data, r.loop, r.rate);
    Bytes out;
    for (const Step& s : r.steps) {
      size_t room = s.line_takes;
      // What is due may come in several pieces: the looped row has 200 bytes due at 200 ms from a
      // recording of 100.
      for (auto chunk = replay.due(s.now_ms); !chunk.empty() && room > 0; chunk = replay.due(s.now_ms)) {
        size_t n = std::min(room, chunk.size());
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
        // Only the accepted part is reported, so the remainder is offered again at the next step.
        replay.sent(n);
        room -= n;
      }
    }
    EXPECT_EQ(replay.total_sent(), r.total);
    ASSERT_EQ(out.size(), r.total);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], data[i % data.size()]) << "byte " << i;
    EXPECT_EQ(replay.next_due_ms(), r.next);
    EXPECT_EQ(replay.done(), !r.next.has_value());
  }
}

// Read from its file a window at a time, a recording plays as it does
// from memory: across windows, round a loop, to its end.
TEST(SimReplay, FromItsFileAsFromMemory) {
  fdtest::TempDir dir("/tmp/fdsimreplay");
  // The sizes lie inside one window, fill it exactly, and run 17 bytes into a third.
  for (const size_t size : {size_t{10}, Replay::kWindow, Replay::kWindow * 2 + 17}) {
    for (const bool loop : {false, true}) {
      SCOPED_TRACE(std::to_string(size) + (loop ? " looped" : ""));
      const Bytes data = numbered(size);
      const std::string path = dir.file("rec.bin");
      // The temporary stream is destroyed at the end of this statement, which flushes and closes
      // the file before it is opened for replay.
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
      std::string error;
      const int fd = fd::sim::open_recording(path, error);
      ASSERT_GE(fd, 0) << error;
      // At this rate 40000 bytes fall due per 200 ms step, 600000 by the last one.
      Replay file(fd, loop, 200000), memory(data, loop, 200000);
      Bytes a, b;
      for (int64_t now = 0; now <= 3000; now += 200) {
        for (Replay* r : {&file, &memory}) {
          // The two sources may cut their chunks differently, so the collected bytes are compared
          // and not the chunks.
          Bytes& out = r == &file ? a : b;
          for (auto chunk = r->due(now); !chunk.empty(); chunk = r->due(now)) {
            out.insert(out.end(), chunk.begin(), chunk.end());
            r->sent(chunk.size());
          }
        }
        ASSERT_EQ(a, b) << "at " << now;
        EXPECT_EQ(file.next_due_ms(), memory.next_due_ms());
      }
      EXPECT_EQ(file.done(), !loop);
      EXPECT_EQ(file.size(), size);
    }
  }
}

TEST(SimReplay, LoadsARecordingOrSaysWhyNot) {
  fdtest::TempDir dir("/tmp/fdsimreplay");
  std::string empty = dir.file("empty.bin"), some = dir.file("some.bin");
  { std::ofstream(empty, std::ios::binary); }
  { std::ofstream(some, std::ios::binary) << std::string("\x10\x41\x00\x10\x03", 5); }
  struct Case {
    std::string legend, path;
    bool ok;
    size_t size;
    std::string says;
  } cases[] = {
      {"a capture", some, true, 5, ""},
      {"an empty file", empty, false, 0, "is empty"},
      {"no such file", dir.file("missing.bin"), false, 0, "cannot read the recording"},
      {"a directory", dir.path(), false, 0, "cannot read the recording"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The old contents must be gone after a failure too, where the expected size is 0.
    Bytes out{1, 2, 3};
    std::string error;
    EXPECT_EQ(fd::sim::load_recording(c.path, out, error), c.ok);
    EXPECT_EQ(out.size(), c.size);
    if (!c.ok) {
      EXPECT_NE(error.find(c.says), std::string::npos) << error;
      EXPECT_NE(error.find(c.path), std::string::npos) << error;
    }
  }
}
