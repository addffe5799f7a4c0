// Start states, time to first fix, the almanac and its completeness.
#include <optional>

#include "tests/sim/fixture.h"

using namespace simtest;
using fd::sim::StartState;

namespace {

// The pages a program keeps as initialization data, as read off the line.
struct StoredAlmanac {
  Bytes almanac[32];  // whole pages (header and body), empty when not read
  Bytes health, ionosphere, utc;
};

// The completeness test, read straight from the wire-order pages.
bool complete(const StoredAlmanac& a) {
  // Sizes include the 4-byte header, hence the 4 + n offsets below. A page that was not read is
  // empty and fails here, before anything is read from it.
  if (a.health.size() != 41 || a.ionosphere.size() != 44 || a.utc.size() != 43) return false;
  Be h{a.health};
  uint8_t ref = h.u8(4 + 34);
  int16_t week = h.i16(4 + 35);
  for (int i = 0; i < 32; ++i) {
    // A nonzero health byte takes the satellite out of the test, so its page may be missing.
    if (h.u8(4 + 1 + i) != 0) continue;
    if (a.almanac[i].size() != 70) return false;
    Be p{a.almanac[i]};
    // Every page must agree with the health page on its first body byte and on the week, so pages
    // from different collections don't pass as one almanac.
    if (p.u8(4) != ref || p.i16(4 + 64) != week || p.f32(4 + 58) < 0) return false;
  }
  return true;
}

class SimState : public SimTest {
 protected:
  // The leading 1 asks for a page; load() sends 2 to store one. Any reply that isn't a single 0x58
  // frame with more than 3 bytes gives an empty page, which complete() takes as not read.
  Bytes page(uint8_t type, uint8_t sv) {
    auto got = ask(0x38, {1, type, sv});
    return got.size() == 1 && got[0].id == 0x58 && got[0].data.size() > 3 ? got[0].data : Bytes{};
  }
  StoredAlmanac read_almanac() {
    StoredAlmanac a;
    for (int sv = 1; sv <= 32; ++sv) a.almanac[sv - 1] = page(2, static_cast<uint8_t>(sv));
    a.health = page(3, 0);
    a.ionosphere = page(4, 0);
    a.utc = page(5, 0);
    return a;
  }
  bool almanac_incomplete_bit() {
    // The bit is in the second frame of the reply. A reply without exactly two frames also reads
    // as false.
    auto got = ask(0x26);
    return got.size() == 2 && (got[1].data[1] & 0x08) != 0;
  }
  // Time of the first unsolicited position, ms.
  std::optional<int64_t> first_position(int64_t within_ms) {
    // The limit is a reading of the simulator's clock, not a span from the call. Steps of 500 ms
    // mean that the result can be up to that much late, which the callers' bounds allow for.
    while (s->now_ms() < within_ms) {
      s->advance(500);
      for (const Frame& f : unframe(s->take_output()))
        if (f.id == 0x84) return s->now_ms();
    }
    return std::nullopt;
  }
  void load(const Bytes& page) {
    // A page read earlier becomes a store request by changing its first byte; the rest of the
    // header still says which page it is. The page must not be empty.
    Bytes p = page;
    p[0] = 2;
    auto ack = ask(0x38, p);
    ASSERT_EQ(ack.size(), 1u);
    ASSERT_EQ(ack[0].data[0], 3) << "page taken";
  }
  void load_all(const StoredAlmanac& a) {
    load(a.health);
    for (const Bytes& p : a.almanac) load(p);
    load(a.ionosphere);
    load(a.utc);
  }
};

}  // namespace

TEST_F(SimState, WarmAlmanacPassesTheCompletenessTest) {
  start(test_config());
  StoredAlmanac a = read_almanac();
  EXPECT_TRUE(complete(a));
  EXPECT_FALSE(almanac_incomplete_bit());
  for (int sv = 1; sv <= 32; ++sv) EXPECT_EQ(a.almanac[sv - 1][2], sv);
}

TEST_F(SimState, ABadPageMakesTheAlmanacIncomplete) {
  start(test_config());
  StoredAlmanac a = read_almanac();
  Bytes old = a.almanac[6];
  // The week occupies body offsets 64 and 65, low byte last. One less, such as 2311 for 2312, no
  // longer agrees with the health page.
  old[4 + 65] = static_cast<uint8_t>(old[4 + 65] - 1);  // week one lower
  load(old);
  EXPECT_TRUE(almanac_incomplete_bit());
  EXPECT_FALSE(complete(read_almanac()));
}

TEST_F(SimState, ColdStartTakesTheConfiguredTimeAndCollectsTheAlmanac) {
  start(test_config(StartState::Cold));
  EXPECT_TRUE(almanac_incomplete_bit());
  auto fix = first_position(60000);
  ASSERT_TRUE(fix);
  EXPECT_GE(*fix, 20000);
  EXPECT_LE(*fix, 21000);
  EXPECT_EQ(s->first_fix_ms(), 20000);
  EXPECT_TRUE(almanac_incomplete_bit()) << "collected only 60 s after the fix";
  // The fix at 20 s plus 60 s of collecting makes 80 s; one more second leaves a margin.
  s->advance_to(81000);
  EXPECT_FALSE(almanac_incomplete_bit());
  EXPECT_TRUE(complete(read_almanac()));
}

TEST_F(SimState, WarmStartIsFaster) {
  start(test_config(StartState::Warm));
  auto fix = first_position(60000);
  ASSERT_TRUE(fix);
  EXPECT_LE(*fix, 4000);
}

// A cold start slow enough that handing back data (one request a second
// here) visibly beats it.
fd::sim::Config slow_cold() {
  auto c = test_config(StartState::Cold);
  c.fix_delay_s = 300;
  return c;
}

TEST_F(SimState, HandingBackInitDataShortensTheFirstFix) {
  start(test_config());
  StoredAlmanac saved = read_almanac();
  ASSERT_TRUE(complete(saved));

  // The pages come from a warm run and go into a second, cold one, as a program would do after a
  // restart.
  start(slow_cold());
  s->advance(1000);
  load_all(saved);
  EXPECT_FALSE(almanac_incomplete_bit()) << "a complete almanac was loaded";
  Bytes pos;
  for (float f : {0.785f, 0.122f, 300.0f}) put_f32(pos, f);
  EXPECT_TRUE(ask(0x32, pos).empty());
  Bytes t;
  // 302400 s is 3.5 days into the week; the week number follows.
  put_f32(t, 302400.0f);
  put_i16(t, kStartWeek);
  ASSERT_EQ(ask(0x2E, t).at(0).data, (Bytes{'Y'}));
  // The 35 page loads alone take about 35 s at one request a second, so the 4 s allowed for the
  // fix count from here.
  int64_t handed_back = s->now_ms();
  auto fix = first_position(60000);
  ASSERT_TRUE(fix);
  EXPECT_LE(*fix, handed_back + 4000);
  EXPECT_LT(*fix, 300000);
}

TEST_F(SimState, WithoutTimeTheLoadedAlmanacWaitsForTheSkyTime) {
  start(test_config());
  StoredAlmanac saved = read_almanac();
  start(slow_cold());
  load_all(saved);
  Bytes pos;
  for (float f : {0.785f, 0.122f, 300.0f}) put_f32(pos, f);
  ask(0x32, pos);
  // Time comes from the sky at half the cold delay (150 s), then 3 s to fix.
  auto fix = first_position(300000);
  ASSERT_TRUE(fix);
  EXPECT_GE(*fix, 153000);
  EXPECT_LE(*fix, 154000);
}

TEST_F(SimState, ClearMemoryForgetsEverything) {
  start(test_config());
  s->advance(5000);
  // Without a fix beforehand, finding none after the clear would prove nothing.
  ASSERT_TRUE(s->has_fix());
  ask(0x1E, {0x4B});
  EXPECT_FALSE(s->has_fix());
  EXPECT_TRUE(almanac_incomplete_bit());
  EXPECT_EQ(ask(0x26)[0].data[0], 1) << "no time yet";
}

TEST(SimSky, SixToTwelveInViewAllDayAndTheyMove) {
  fd::sim::Sky sky(1);
  const double week_start = 2312.0 * 604800;
  for (double lat : {-75.0, -30.0, 0.0, 45.0, 70.0, 85.0}) {
    SCOPED_TRACE(lat);
    fd::sim::Geodetic rx{lat * fd::sim::kDeg, 10 * fd::sim::kDeg, 100};
    auto first = sky.in_view(rx, week_start, week_start);
    bool moved = false;
    for (int m = 0; m < 24 * 60; m += 10) {
      auto v = sky.in_view(rx, week_start + m * 60.0, week_start);
      EXPECT_GE(v.size(), 6u) << "minute " << m;
      EXPECT_LE(v.size(), 12u);
      auto u = fd::sim::Sky::select(v, 8);
      EXPECT_GE(u.size(), 4u);
      EXPECT_LE(u.size(), 8u);
      EXPECT_GT(fd::sim::Sky::dops(u).pdop, 0.5f);
      // The sample at minute 0 has the same arguments as `first`, so only later ones can show
      // movement.
      if (v[0].sv != first[0].sv || v[0].elevation != first[0].elevation) moved = true;
    }
    EXPECT_TRUE(moved);
  }
}

TEST_F(SimState, MovingReceiverFollowsCourseAndSpeed) {
  auto c = test_config();
  c.course_deg = 90;
  c.speed_mps = 10;
  // No jitter, so the distance measured below comes from the motion alone.
  c.jitter_m = 0;
  start(c);
  s->advance(4000);
  auto frames = run_for(1000);
  const Frame* pos = nullptr;
  const Frame* vel = nullptr;
  // Later frames overwrite earlier ones, leaving the last of each kind, from the end of the 4 s +
  // 1 s run.
  for (const Frame& f : frames) {
    if (f.id == 0x84) pos = &f;
    if (f.id == 0x56) vel = &f;
  }
  ASSERT_TRUE(pos && vel);
  Be p{pos->data}, v{vel->data};
  // A longitude difference in radians times the earth's radius gives metres at the equator; the
  // cosine shortens it to the circle at this latitude.
  double east_m = (p.f64(8) - c.start.lon) * 6371300.0 * std::cos(c.start.lat);
  EXPECT_NEAR(east_m, 50.0, 1.0) << "5 s at 10 m/s";
  EXPECT_NEAR(p.f64(0), c.start.lat, 1e-6);
  EXPECT_NEAR(v.f32(0), 10.0f, 0.1f) << "east";
  EXPECT_NEAR(v.f32(4), 0.0f, 0.1f) << "north";
  EXPECT_EQ(p.f32(32), v.f32(16)) << "same time of fix";
}
