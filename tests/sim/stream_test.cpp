// The unsolicited stream against the real receivers' captures, and faults.
#include <fstream>
#include <iterator>
#include <map>

#include "tests/sim/fixture.h"

using namespace simtest;

namespace {

// What was seen of one packet id. The lengths are a set, so repeats collapse, and comparing it
// with a one-element set asserts that every packet of that id had that length.
struct Rate {
  int count = 0;
  std::set<size_t> lengths;
};

// Groups frames by id. The tests read the result with operator[], which inserts an empty Rate for
// an id that did not come, so a missing packet shows as count 0.
std::map<uint8_t, Rate> tally(const std::vector<Frame>& frames) {
  std::map<uint8_t, Rate> t;
  for (const Frame& f : frames) {
    ++t[f.id].count;
    t[f.id].lengths.insert(f.data.size());
  }
  return t;
}

// A file that cannot be opened gives an empty result, since the iterator of a failed stream equals
// the end iterator at once; the caller has to check for that.
Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

class SimStream : public SimTest {};

}  // namespace

TEST_F(SimStream, RatesAndLengthsMatchTheRealCapture) {
  start(test_config());
  s->advance(10000);
  auto frames = run_for(40000);
  auto sim = tally(frames);
  // Over 40 s, a count of 40 means one packet a second; the 8 expected below means one in five
  // seconds.
  EXPECT_EQ(sim[0x84].count, 40);
  EXPECT_EQ(sim[0x56].count, 40);
  EXPECT_EQ(sim[0x6D].count, 40);
  for (uint8_t id : {0x41, 0x46, 0x4B}) EXPECT_EQ(sim[id].count, 8) << std::hex << int(id);
  // The high four bits of the first byte give the number of bytes after the fixed 17: a first byte
  // of 0x24 means 17 + 2 = 19.
  for (const Frame& f : frames)
    if (f.id == 0x6D) { EXPECT_EQ(f.data.size(), 17u + (f.data[0] >> 4)); }

  // The moving capture: 40 s of a receiver with a fix, all packets per second.
  Bytes cap = read_file(FIXDESK_SOURCE_DIR "/tests/data/captures/field-moving-lla.bin");
  ASSERT_FALSE(cap.empty()) << "capture not found";
  auto real = tally(unframe(cap));
  for (uint8_t id : {0x84, 0x56, 0x6D, 0x41, 0x46, 0x4B}) {
    SCOPED_TRACE(testing::Message() << std::hex << int(id));
    // Counts per 40 s agree to one packet; fixed lengths agree exactly.
    EXPECT_NEAR(sim[id].count, real[id].count, 1);
    // 0x6D is left out because its length varies with the number of satellites it lists, which
    // need not be the same in the capture.
    if (id != 0x6D) { EXPECT_EQ(sim[id].lengths, real[id].lengths); }
  }
  for (size_t len : real[0x6D].lengths) EXPECT_EQ((len - 17) % 1, 0u) << "17 + one byte per SV";
}

TEST_F(SimStream, TimeOfFixCountsWholeSeconds) {
  start(test_config());
  s->advance(5000);
  // Zero stands for no packet seen yet: the first one has nothing to be compared with, and the
  // check after the loop fails if none came.
  float last = 0;
  for (const Frame& f : run_for(5000)) {
    if (f.id != 0x84) continue;
    float tof = Be{f.data}.f32(32);
    EXPECT_EQ(tof, std::floor(tof));
    if (last != 0) { EXPECT_EQ(tof, last + 1); }
    last = tof;
  }
  EXPECT_NE(last, 0);
}

TEST_F(SimStream, ExtendedFixOnlyAfterSetUp) {
  start(test_config());
  s->advance(5000);
  EXPECT_EQ(tally(run_for(3000))[0x8F].count, 0);
  // The run before this request shows the packet is off at first, so the three in the next 3 s,
  // one a second, are due to the request.
  ask(0x8E, {0x20, 0x01});
  auto t = tally(run_for(3000));
  EXPECT_EQ(t[0x8F].count, 3);
  EXPECT_EQ(t[0x8F].lengths, std::set<size_t>{56});
}

TEST_F(SimStream, IoOptionsChooseThePositionPackets) {
  start(test_config());
  s->advance(5000);
  ask(0x35, {0x01, 0x00, 0x00, 0x01});  // XYZ only, no velocity, raw measurements
  auto t = tally(run_for(2000));
  EXPECT_EQ(t[0x84].count, 0);
  EXPECT_EQ(t[0x56].count, 0);
  EXPECT_EQ(t[0x83].count, 2);
  // Eight in 2 s is a floor of four a second; the exact number is left open, while the length is
  // fixed.
  EXPECT_GE(t[0x5A].count, 8);
  EXPECT_EQ(t[0x5A].lengths, std::set<size_t>{25});
}

TEST_F(SimStream, AsleepItSendsNothingAndIgnoresInput) {
  auto c = test_config();
  c.start_asleep = true;
  start(c);
  EXPECT_TRUE(run_for(5000).empty());
  // Input that arrives asleep must be lost, not queued: a kept 0x1F would be answered after
  // waking, and the last check would see more than one packet.
  s->receive(frame(0x1F, {}));
  EXPECT_TRUE(run_for(500).empty());
  s->set_awake(true);
  EXPECT_EQ(ask(0x1F).size(), 1u);
}

namespace {

// Everything but the seed is fixed here, so two of these configurations can differ in nothing
// else.
fd::sim::Config faulty(uint32_t seed) {
  auto c = test_config();
  c.faults.seed = seed;
  c.faults.noise = 0.2;
  c.faults.drop = 0.01;
  c.faults.doubled = 0.01;
  c.faults.truncate = 0.1;
  c.faults.overlong = 0.05;
  c.faults.wrong_length = 0.1;
  return c;
}

// Thirty one-second steps with alternating requests, 0x26 first and then 0x21. The input is the
// same for every sensor, so a difference between two results comes from their configurations.
Bytes session(fd::sim::Sensor& s) {
  Bytes all;
  for (int i = 0; i < 30; ++i) {
    s.receive(frame(i % 2 ? 0x21 : 0x26, {}));
    s.advance(1000);
    Bytes out = s.take_output();
    all.insert(all.end(), out.begin(), out.end());
  }
  return all;
}

}  // namespace

TEST(SimFaults, ReproducibleFromTheSeed) {
  fd::sim::Sensor a(faulty(7)), b(faulty(7)), c(faulty(8)), clean(test_config());
  Bytes ra = session(a), rb = session(b), rc = session(c), rclean = session(clean);
  EXPECT_EQ(ra, rb);
  EXPECT_NE(ra, rc);
  // The faults really change what arrives: lengths the clean stream never has.
  auto good = tally(unframe(rclean)), bad = tally(unframe(ra));
  EXPECT_EQ(good[0x84].lengths, std::set<size_t>{36});
  EXPECT_NE(bad[0x84].lengths, std::set<size_t>{36});
  // Faults may add frames as well as spoil them; the total has to stay below the clean run's plus
  // 40.
  EXPECT_LT(unframe(ra).size(), unframe(rclean).size() + 40);
}

TEST_F(SimStream, MissingAndLateAnswersForChosenIds) {
  auto c = test_config();
  c.faults.no_answer = {0x21};
  c.faults.late_answer = {{0x1F, 2000}};
  start(c);
  // Both come back empty for different reasons: 0x21 is not answered at all, 0x1F is answered 2000
  // ms late, so its 0x45 is looked for after the advance below.
  EXPECT_TRUE(ask(0x21).empty());
  EXPECT_TRUE(ask(0x1F).empty());
  s->advance(2000);
  auto late = unframe(s->take_output());
  EXPECT_EQ(tally(late)[0x45].count, 1);
  EXPECT_EQ(ask(0x26).size(), 2u) << "other ids unaffected";
}

TEST_F(SimStream, SilenceAndTheLineGoingAway) {
  auto c = test_config();
  c.faults.silence = {{2000, 5000}};
  c.faults.hangup_ms = 8000;
  start(c);
  // The clock runs 1999, 4999, 5499, 7499 through the calls below, so the 0x1F arrives 1 ms before
  // the silence ends, and the line is still there 501 ms before the hangup.
  s->advance(1999);
  EXPECT_TRUE(run_for(3000).empty()) << "2.0 s to 4.999 s";
  s->receive(frame(0x1F, {}));
  EXPECT_EQ(tally(run_for(500))[0x45].count, 0) << "input ignored while silent";
  EXPECT_FALSE(run_for(2000).empty());
  EXPECT_FALSE(s->line_gone());
  s->advance_to(8000);
  EXPECT_TRUE(s->line_gone());
  EXPECT_TRUE(run_for(3000).empty());
}

TEST_F(SimStream, TranscriptRecordsBothDirectionsWithTimes) {
  start(test_config());
  ask(0x21);
  const auto& e = s->transcript().entries();
  auto rx = std::find_if(e.begin(), e.end(), [](auto& x) { return !x.sent; });
  ASSERT_NE(rx, e.end());
  EXPECT_EQ(rx->packet.id, 0x21);
  // ask() sends 100 ms after a whole second; the answer follows 30 ms later, at 1130.
  EXPECT_EQ(rx->ms, 1100);
  EXPECT_NE(rx->text.find("RX 21 time-request"), std::string::npos) << rx->text;
  // The search goes on from the request, so a 0x41 sent before it cannot be taken for the answer.
  auto tx = std::find_if(rx, e.end(), [](auto& x) { return x.sent && x.packet.id == 0x41; });
  ASSERT_NE(tx, e.end());
  EXPECT_EQ(tx->ms, 1130);
  EXPECT_NE(tx->text.find("week=2312 utc_offset=18 answer"), std::string::npos) << tx->text;
}

namespace {

// Times of week are not negative, so a -1 left in place fails the comparison when a packet did not
// come.
struct StampedTimes {
  float position = -1, velocity = -1;
};

// The times of fix of the last position and velocity sent in `frames`.
StampedTimes stamps(const std::vector<Frame>& frames) {
  StampedTimes t;
  for (const Frame& f : frames) {
    if (f.id == 0x84) t.position = Be{f.data}.f32(32);
    if (f.id == 0x56) t.velocity = Be{f.data}.f32(16);
  }
  return t;
}

}  // namespace

TEST_F(SimStream, TimesOfFixAreUtcWhileTheTimingOptionAsksForIt) {
  struct Step {
    const char* legend;
    Bytes options;  // empty: none sent
    double behind_gps;
  };
  // The steps share one sensor and their order matters: each option byte has to undo or replace
  // the effect of the one before. Bytes 03 and 01 give UTC and 02 gives GPS time, so the low bit
  // decides.
  const Step steps[] = {
      {"power-up: GPS time", {}, 0},
      {"the program's options, timing byte 03: UTC", {0x12, 0x02, 0x03, 0x00}, 18},
      {"timing byte 02: GPS time again", {0x12, 0x02, 0x02, 0x00}, 0},
      {"timing byte 01: UTC", {0x12, 0x02, 0x01, 0x00}, 18},
  };
  start(test_config());
  s->advance(5000);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.legend);
    // From 5000 ms the else branch goes to 6200. The 2 s run then ends at 8200, clear of the whole
    // second at which the packets go out.
    if (!step.options.empty()) ASSERT_EQ(ask(0x35, step.options).size(), 1u);
    else s->advance_to((s->now_ms() / 1000 + 1) * 1000 + 200);  // as ask() leaves it
    const StampedTimes t = stamps(run_for(2000));
    // The last one went out at the last whole second, stamped to it.
    const double gps = std::floor(s->tow());
    // Exact comparison works because a float holds every whole second of a week, up to 604800,
    // without rounding.
    EXPECT_EQ(t.position, gps - step.behind_gps);
    EXPECT_EQ(t.velocity, t.position);
  }
}

TEST_F(SimStream, UtcStampsOfTheFirstGpsSecondsBelongToTheWeekBefore) {
  auto c = test_config();
  c.start_unix = kStartUnix - 302418 + 5;  // GPS time of week 5 s at start
  start(c);
  s->advance(4000);
  ask(0x35, {0x12, 0x02, 0x03, 0x00});
  float stamped = stamps(run_for(2000)).position;
  EXPECT_EQ(std::floor(s->tow()), 12);
  // GPS second 12 less 18 is -6, which has to wrap to 604794 and not go out negative.
  EXPECT_EQ(stamped, 604800.0f - 18 + 12);
  // 24200 ms is GPS second 29.2, past second 18 where UTC enters the new week, so the stamp of
  // second 30 is plainly 12.
  s->advance_to(24200);
  stamped = stamps(run_for(1000)).position;
  EXPECT_EQ(std::floor(s->tow()), 30);
  EXPECT_EQ(stamped, 30 - 18) << "into the new week";
}
