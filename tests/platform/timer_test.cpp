// The timer: ticks counted on a monotonic clock, interrupt 8 raised only
// when something is due, each interrupt standing for every tick since the
// one before.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/platform/pc_testing.h"

namespace {

using pctest::PcTest;

// Interrupt 8 as its handlers see it; the BIOS routine is chained (it
// counts its ticks and sends the EOI).
std::atomic<int> interrupts{0};
std::atomic<uint32_t> passed{0};  // pc_timer_ticks_passed of the last one
std::atomic<uint32_t> taken_at{0};  // pc_timer_ticks at the last one
std::atomic<std::thread::id> taken_on{};  // the thread of the last one
pc_vector bios = nullptr;
void watching_timer() {
  ++interrupts;
  taken_on = std::this_thread::get_id();
  passed = pc_timer_ticks_passed();
  taken_at = pc_timer_ticks();
  pc_chain(bios);
}

class TimerTest : public PcTest {
 protected:
  void SetUp() override {
    PcTest::SetUp();
    interrupts = 0;
    passed = taken_at = 0;
    // Has to be read before the vector is replaced, or the handler would chain to itself without
    // end.
    bios = dos_get_vector(0x08);
    dos_set_vector(0x08, watching_timer);
  }
  // The timer counting on `clock`.
  void start_on_hand_clock() {
    // The clock is chosen before the start, so counting begins on the hand-driven one and no real
    // time gets in.
    pc_timer_use_clock(&clock);
    pc_timer_start();
  }
  PcHandClock clock;
};

TEST_F(TimerTest, CountsAboutEighteenPointTwoTicksASecond) {
  start_on_hand_clock();
  struct Case {
    const char* legend;
    uint64_t seconds;
    uint32_t ticks;
  };
  // The rate is 1193182 / 65536, about 18.2065 ticks a second, and the count is rounded down: 10 s
  // give 182.07, so 182. Eighteen a second flat would give 64800 after an hour, not 65543.
  const Case cases[] = {{"1 s", 1, 18}, {"10 s", 10, 182}, {"1 h", 3600, 65543}, {"1 day", 86400, 1573042}};
  uint64_t at = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The cases give totals since the start, so the clock moves by the difference only: 1 s, then
    // 9 s, then 3590 s.
    clock.advance_ns((c.seconds - at) * 1'000'000'000ull);
    at = c.seconds;
    EXPECT_EQ(pc_timer_ticks(), c.ticks);
  }
  EXPECT_EQ(interrupts, 0) << "nothing was due: the timer never raised IRQ 0";
  EXPECT_EQ(pc_bios_ticks(), 0u);
}

TEST_F(TimerTest, OneInterruptStandsForEveryTickSinceThePreviousOne) {
  start_on_hand_clock();
  clock.advance_ticks(100000);
  EXPECT_EQ(interrupts, 0);
  // The count stands at 100000 and nothing has asked for an interrupt. With this request the next
  // tick raises one, and that one accounts for all 100001.
  pc_timer_due(pc_timer_ticks() + 1);
  clock.advance_ticks(1);
  EXPECT_EQ(interrupts, 1);
  EXPECT_EQ(passed, 100001u);
  EXPECT_EQ(pc_bios_ticks(), 100001u) << "the BIOS count as if every tick had run";
  EXPECT_EQ(pc_timer_ticks_passed(), 0u) << "outside interrupt 8";
}

struct DueCase {
  const char* legend;
  uint32_t due_in;  // ticks from now
  uint32_t step;    // ticks the clock moves each time
  int steps;        // moves until interrupt 8 comes
};

TEST_F(TimerTest, DueTickIsTakenOnceWhenTheClockReachesIt) {
  // For 90 ticks at 7 a move, twelve moves reach 84 and the thirteenth 91, so the interrupt comes
  // one tick late and reports 91 passed, not 90.
  const DueCase cases[] = {
      {"next tick, a tick a move", 1, 1, 1},
      {"90 ticks, a tick a move", 90, 1, 90},
      {"90 ticks, 7 a move", 90, 7, 13},
      {"90 ticks, one move of 1000", 90, 1000, 1},
  };
  start_on_hand_clock();
  for (const DueCase& c : cases) {
    SCOPED_TRACE(c.legend);
    pc_timer_raise();  // an interrupt now, so the next one stands for this case's ticks
    const int before = interrupts;
    const uint32_t start = pc_timer_ticks();
    pc_timer_due(start + c.due_in);
    int steps = 0;
    // The bound ends the loop when the interrupt does not come; the check on the number of steps
    // then fails instead of the test hanging.
    while (interrupts == before && steps < 2000) {
      clock.advance_ticks(c.step);
      ++steps;
    }
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(interrupts, before + 1);
    EXPECT_EQ(passed, uint32_t(c.steps) * c.step);
    EXPECT_EQ(taken_at - start, uint32_t(c.steps) * c.step);
    clock.advance_ticks(500);
    EXPECT_EQ(interrupts, before + 1) << "served: no second interrupt";
  }
}

TEST_F(TimerTest, EarliestRequestCountsAndItsInterruptServesThemAll) {
  start_on_hand_clock();
  const uint32_t start = pc_timer_ticks();
  pc_timer_due(start + 10);
  pc_timer_due(start + 5);
  pc_timer_due(start + 8);
  clock.advance_ticks(4);
  EXPECT_EQ(interrupts, 0);
  clock.advance_ticks(1);
  EXPECT_EQ(interrupts, 1);
  // Moves past ticks 8 and 10 as well. Those requests were used up by the interrupt at tick 5, so
  // nothing more comes.
  clock.advance_ticks(20);
  EXPECT_EQ(interrupts, 1) << "a handler that needs a later tick asks again";
}

TEST_F(TimerTest, RaiseTakesInterruptEightWithoutATickOnlyWhileRunning) {
  pc_timer_raise();
  EXPECT_EQ(interrupts, 0) << "stopped: hand-driven ticks only";
  start_on_hand_clock();
  clock.advance_ticks(3);
  pc_timer_raise();
  EXPECT_EQ(interrupts, 1);
  EXPECT_EQ(passed, 3u);
  // Raised again with the clock unmoved: the handler runs but is told that 0 ticks passed, so work
  // counted in ticks isn't done twice.
  pc_timer_raise();
  EXPECT_EQ(interrupts, 2);
  EXPECT_EQ(passed, 0u);
  EXPECT_EQ(pc_timer_ticks(), 3u) << "no tick passed";

  const uint16_t f = int_save_disable();  // as from inside a serial interrupt
  // Kept pending while interrupts are off, and taken inside the restore below.
  pc_timer_raise();
  EXPECT_EQ(interrupts, 2);
  int_restore(f);
  EXPECT_EQ(interrupts, 3) << "taken once interrupts are enabled";

  pc_timer_stop();
  pc_timer_raise();
  EXPECT_EQ(interrupts, 3);
  EXPECT_EQ(pc_timer_ticks(), 3u) << "stopping keeps the count";
}

TEST_F(TimerTest, DueRequestsNeedARunningTimer) {
  pc_timer_due(1);
  // Firing by hand works on a stopped timer, unlike a request or a raise.
  EXPECT_TRUE(pc_timer_fire());
  EXPECT_EQ(interrupts, 1) << "only the fired one";
  start_on_hand_clock();
  clock.advance_ticks(10);
  EXPECT_EQ(interrupts, 1) << "the request made while stopped was dropped";
}

TEST_F(TimerTest, TimerThreadSleepsUntilTheDueTickAndStops) {
  pc_timer_start();
  // Starting twice, and stopping twice below, must be harmless: still just one interrupt comes.
  pc_timer_start();
  pc_timer_due(pc_timer_ticks() + 2);
  // This test runs on real time, so the wait has a limit and a timer that never fires fails at the
  // check below.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (interrupts == 0 && std::chrono::steady_clock::now() < give_up) pc_idle();
  pc_timer_stop();
  pc_timer_stop();
  ASSERT_EQ(interrupts, 1);
  // At least 2 and not exactly 2, because the thread may wake late on a busy machine.
  EXPECT_GE(passed, 2u);
  EXPECT_GE(pc_bios_ticks(), 2u);
  const uint32_t stopped = pc_timer_ticks();
  const uint32_t bios_stopped = pc_bios_ticks();
  EXPECT_TRUE(pc_timer_fire());
  EXPECT_EQ(pc_timer_ticks(), stopped + 1);
  // Firing by hand adds one tick to the timer's count, but the BIOS count grows by all ticks since
  // the last interrupt. Some may have gone by before the stop, so the handler's own number is used
  // and not 1.
  EXPECT_EQ(pc_bios_ticks(), bios_stopped + passed.load());
}

// While this thread reads the lines it also takes the due ticks in its
// waits (a timerfd beside the lines), so the timer thread never wakes; once
// it lets the lines go, the timer thread takes them again.
TEST_F(TimerTest, DueTicksAreTakenInTheClaimingThreadsWaits) {
  const auto wait_for_interrupt = [](int n, auto&& wait_once) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (interrupts < n && std::chrono::steady_clock::now() < give_up) wait_once();
  };
  pc_timer_start();
  pc_lines_claim();
  pc_timer_due(pc_timer_ticks() + 2);
  wait_for_interrupt(1, [] { pc_idle(); });
  ASSERT_EQ(interrupts, 1);
  EXPECT_EQ(taken_on.load(), std::this_thread::get_id()) << "in pc_idle's wait";
  EXPECT_GE(passed, 2u);
  {
    PcWaitSet waits(nullptr, 0);
    pc_timer_due(pc_timer_ticks() + 1);
    wait_for_interrupt(2, [&] { waits.wait(1000); });
    ASSERT_EQ(interrupts, 2);
    EXPECT_EQ(taken_on.load(), std::this_thread::get_id()) << "in the wait set's wait";
  }
  pc_lines_release();
  pc_timer_due(pc_timer_ticks() + 1);
  wait_for_interrupt(3, [] { pc_idle(); });
  pc_timer_stop();
  ASSERT_EQ(interrupts, 3);
  EXPECT_NE(taken_on.load(), std::this_thread::get_id()) << "on the timer thread again";
}

}  // namespace
