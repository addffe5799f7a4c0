// The comm link on the running timer with a hand-moved clock: waits end
// after exactly their ticks with one timer interrupt, bytes are fed as they
// arrive.
#include <gtest/gtest.h>

#include <string>

#include "tests/comm/comm_fixture.h"

namespace {

// One tick period in nanoseconds, rounded down.
constexpr uint64_t kPeriodNs = uint64_t(PC_TIMER_DIVISOR) * 1'000'000'000ull / PC_TIMER_CLOCK_HZ;

int interrupts = 0;
void counting_tick_handler() {
  ++interrupts;
  fdtest::tick_handler();
}

class CommClockTest : public commtest::CommTest {
 protected:
  void SetUp() override {
    CommTest::SetUp();
    interrupts = 0;
    dos_set_vector(0x08, counting_tick_handler);
    pc_timer_use_clock(&clock);
    pc_timer_start();
  }
  void TearDown() override {
    pc_set_idle_hook(nullptr);
    CommTest::TearDown();
  }
  PcHandClock clock;
};

// What the waiter's idling does: moves the clock, and sends the answer
// after a number of moves.
struct Idle {
  PcHandClock* clock = nullptr;
  uint64_t step_ns = 0;  // 0: a whole tick a move
  int moves = 0;
  int answer_after = -1;
  PcMemLine* line = nullptr;
};
Idle idle;
void move_clock() {
  if (idle.step_ns)
    idle.clock->advance_ns(idle.step_ns);
  else
    idle.clock->advance_ticks(1);
  if (++idle.moves == idle.answer_after) pctest::send(idle.line, "R");
}

struct ClockWaitCase {
  const char* legend;
  uint64_t phase_ns;  // how far into a tick period the wait starts
  uint16_t ticks;
  uint64_t step_ns;
  int answer_after;
  int16_t result;
  uint64_t min_ns, max_ns;  // time the wait took on the clock
  int interrupts;
};

TEST_F(CommClockTest, WaitsEndAfterExactlyTheirTicksWithOneInterrupt) {
  const ClockWaitCase cases[] = {
      {"90 ticks from a tick, a tick a move", 0, 90, 0, -1, -3, 90 * kPeriodNs, 90 * kPeriodNs + 90,
       1},
      {"90 ticks from mid-tick, 1 ms a move", kPeriodNs / 2, 90, 1'000'000, -1, -3,
       89 * kPeriodNs + kPeriodNs / 2, 89 * kPeriodNs + kPeriodNs / 2 + 1'000'000, 1},
      {"90 ticks, the clock jumps 10 s", 0, 90, 10'000'000'000ull, -1, -3, 10'000'000'000ull,
       10'000'000'000ull, 1},
      {"answer after 3 moves", 0, 90, 0, 3, 0, 3 * kPeriodNs, 3 * kPeriodNs + 3, 1},
  };
  ASSERT_EQ(gps_comm_open(2, standin::receive, &standin::receiver()), 2);
  pc_set_idle_hook(move_clock);
  for (const ClockWaitCase& c : cases) {
    SCOPED_TRACE(c.legend);
    // Start at a tick, then `phase_ns` into it; no wait or due tick left
    // over from the case before.
    clock.advance_ticks(200);
    clock.advance_ns(c.phase_ns);
    idle = Idle{&clock, c.step_ns, 0, c.answer_after, line};
    uint32_t flag = 0;
    rx().release_on_r = &flag;
    gps_wait_arm(&flag);
    interrupts = 0;
    const uint64_t start = clock.now_ns();
    EXPECT_EQ(gps_wait_for(&flag, int16_t(c.ticks)), c.result);
    const uint64_t took = clock.now_ns() - start;
    EXPECT_GE(took, c.min_ns);
    EXPECT_LE(took, c.max_ns);
    EXPECT_EQ(interrupts, c.interrupts) << "one wake-up for the whole wait";
    EXPECT_EQ(gps_wait_ticks_left(), 0);
    EXPECT_EQ(flag, c.result == 0 ? 0u : 1u);
  }
}

TEST_F(CommClockTest, BytesAreFedAsTheyArriveWithTheTickCountUnchanged) {
  ASSERT_EQ(gps_comm_open(2, standin::receive, &standin::receiver()), 2);
  clock.advance_ticks(5);
  pctest::send(line, "hello");
  EXPECT_EQ(rx().offered, "hello") << "no tick needed";
  EXPECT_EQ(interrupts, 1);
  EXPECT_EQ(pc_timer_ticks(), 5u);
  pctest::send(line, " world");
  EXPECT_EQ(rx().offered, "hello world");
  EXPECT_EQ(interrupts, 2);
  EXPECT_EQ(gps_comm_read(), -1);
}

// A line that hands over more bytes at once than the receive ring holds
// (a reader that was kept from its device for a while) must not lose the
// ones past the ring: the tick work empties it as they come.
TEST_F(CommClockTest, BurstLongerThanTheRingIsFedWhole) {
  ASSERT_EQ(gps_comm_open(2, standin::receive, &standin::receiver()), 2);
  std::string burst;
  for (int i = 0; i < 3 * COMM_RING_SIZE + 7; ++i) burst += char('a' + i % 26);
  EXPECT_EQ(pctest::send(line, burst), burst.size());
  EXPECT_EQ(rx().offered.size(), burst.size());
  EXPECT_TRUE(rx().offered == burst) << "in order, none twice";
  EXPECT_EQ(gps_comm_read(), -1);
}

TEST_F(CommClockTest, RefusedByteAsksForTheNextTick) {
  ASSERT_EQ(gps_comm_open(2, standin::receive, &standin::receiver()), 2);
  rx().refuse_byte = 'B';
  rx().refusals = 1;
  pctest::send(line, "ABC");
  EXPECT_EQ(rx().offered, "AB");
  clock.advance_ns(kPeriodNs / 2);
  EXPECT_EQ(rx().offered, "AB") << "not before the tick";
  clock.advance_ticks(1);
  EXPECT_EQ(rx().offered, "ABBC");
  EXPECT_EQ(rx().taken, "ABC");
  const int after = interrupts;
  clock.advance_ticks(100);
  EXPECT_EQ(interrupts, after) << "nothing held: no more ticks wanted";
}

TEST_F(CommClockTest, BytesHeldOffByACriticalSectionAreFedWhenItEnds) {
  ASSERT_EQ(gps_comm_open(2, standin::receive, &standin::receiver()), 2);
  const uint16_t f = gps_critical_enter();
  EXPECT_EQ(pctest::send(line, "cs"), 2u);
  EXPECT_EQ(rx().offered, "");
  gps_critical_leave(f);
  EXPECT_EQ(rx().offered, "cs");
}

}  // namespace
