// Comm link over an in-memory line with hand-driven ticks.
#include <gtest/gtest.h>

#include <string>

#include "drivers/uart.h"
#include "platform/edition.h"
#include "tests/comm/comm_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using commtest::CommTest;

// | edition | reopen result | second close | COM2 entry routine |
constexpr int16_t kReopen = fd::kEdition106 ? 2 : -5;
constexpr int16_t kSecondClose = fd::kEdition106 ? 0 : -6;
// What a tick offers after a reopen without a receiver: a refused reopen
// keeps the receiver the link had.
const char* const kAfterReopen = fd::kEdition106 ? "" : "x";
const pc_vector kCom2Isr = fd::kEdition106 ? com_isr : com_isr2;

TEST_F(CommTest, OpenProgramsCom2At9600EightOddOne) {
  ASSERT_EQ(gps_comm_open(2, standin::receive, &standin::receiver()), 2);
  EXPECT_EQ(dos_get_vector(0x0B), kCom2Isr);
  // 0x0B sets both word-length bits (8 data bits) and the parity-enable bit. The even-parity and
  // stop bits stay clear, which leaves odd parity and one stop bit.
  EXPECT_EQ(inportb(0x2F8 + 3), 0x0B);
  // The UART divides a base rate of 115200, so 115200 / 12 = 9600 baud.
  EXPECT_EQ(pctest::divisor(0x2F8), 12);
  const PcLineSettings s = line->settings();
  EXPECT_EQ(s.baud, 9600u);
  EXPECT_EQ(s.data_bits, 8);
  EXPECT_EQ(s.parity, 1);
  EXPECT_EQ(s.stop_bits, 1);
  EXPECT_EQ(gps_comm_unavailable(), 0);
}

TEST_F(CommTest, OpenAndCloseFailuresAsTheEditionReportsThem) {
  ASSERT_EQ(gps_comm_open(2, standin::receive, &standin::receiver()), 2);
  EXPECT_EQ(gps_comm_open(2, standin::receive, &standin::receiver()), kReopen);
  EXPECT_EQ(gps_comm_close(), 0);
  EXPECT_EQ(gps_comm_close(), kSecondClose);
}

TEST_F(CommTest, ReopenKeepsTheReceiverOnlyWhenRefused) {
  ASSERT_EQ(gps_comm_open(2, standin::receive, &standin::receiver()), 2);
  // Where the reopen succeeds, the null receiver replaces the old one and the tick leaves "x" in
  // the ring. Where it is refused, the first receiver is still in place and is offered "x".
  gps_comm_open(2, nullptr, nullptr);
  pctest::send(line, "x");
  EXPECT_TRUE(pc_timer_fire());
  EXPECT_EQ(rx().offered, kAfterReopen);
}

// Without a receiver the ring belongs to gps_comm_read, which hands the bytes out oldest first and
// returns -1 once it is empty.
TEST_F(CommTest, WithoutAReceiverTheTickLeavesBytesInTheRing) {
  ASSERT_EQ(gps_comm_open(2, nullptr, nullptr), 2);
  pctest::send(line, "ab");
  EXPECT_TRUE(pc_timer_fire());
  EXPECT_EQ(gps_comm_read(), 'a');
  EXPECT_EQ(gps_comm_read(), 'b');
  EXPECT_EQ(gps_comm_read(), -1);
}

TEST_F(CommTest, EachTickFeedsEveryWaitingByteInOrder) {
  ASSERT_EQ(gps_comm_open(2, standin::receive, &standin::receiver()), 2);
  pctest::send(line, "hello");
  EXPECT_EQ(rx().offered, "") << "nothing before the tick";
  EXPECT_TRUE(pc_timer_fire());
  EXPECT_EQ(rx().offered, "hello");
  EXPECT_EQ(gps_comm_read(), -1);
  // Nothing may stay in service after the tick, or the interrupt controller would hold back later
  // timer interrupts.
  EXPECT_EQ(pctest::in_service(), 0);
}

// With two refusals, the first tick takes A and stops at B, the second offers only B again, and
// the third takes B, C and D. The log therefore shows B three times while `taken` has it once,
// with D still behind C.
TEST_F(CommTest, RefusedByteIsHeldAndOfferedFirstAtTheNextTick) {
  ASSERT_EQ(gps_comm_open(2, standin::receive, &standin::receiver()), 2);
  rx().refuse_byte = 'B';
  rx().refusals = 2;
  pctest::send(line, "ABC");
  pc_timer_fire();
  EXPECT_EQ(rx().offered, "AB") << "nothing read after the refusal";
  pctest::send(line, "D");
  pc_timer_fire();
  EXPECT_EQ(rx().offered, "ABB") << "refused again: still nothing newer";
  pc_timer_fire();
  EXPECT_EQ(rx().offered, "ABBBCD");
  EXPECT_EQ(rx().taken, "ABCD");
}

// Waits with a tick fired each time the waiter idles.
int ticks_fired = 0;
// The count starts from 0 and only goes up, so -1 never matches and no answer is sent.
int answer_after = -1;  // ticks after which the answer arrives on the line
PcMemLine* answer_line = nullptr;
// The tick fires before the answer is sent, so an answer due after tick 3 sits in the ring until
// tick 4 feeds it. The expected tick counts in the wait cases depend on this order.
void tick_per_idle() {
  pc_timer_fire();
  if (++ticks_fired == answer_after) pctest::send(answer_line, "R");
}

struct WaitCase {
  const char* legend;
  bool released_before;
  int16_t ticks;
  int answer_after;
  int16_t result;
  int fired;
};

TEST_F(CommTest, WaitsEndOnReleaseOrAfterExactlyTheirTicks) {
  // An answer after 3 of 10 ticks ends the wait at tick 4, the one that feeds it. With only 3
  // ticks allowed the same answer comes after the last one, and the wait returns -3.
  const WaitCase cases[] = {
      {"released before the call", true, 5, -1, 0, 0},
      {"90 ticks, no answer", false, 90, -1, -3, 90},
      {"0 ticks, no answer", false, 0, -1, -3, 0},
      {"answer on the line after 3 ticks", false, 10, 3, 0, 4},
      {"answer after the last tick is too late", false, 3, 3, -3, 3},
  };
  ASSERT_EQ(gps_comm_open(2, standin::receive, &standin::receiver()), 2);
  pc_set_idle_hook(tick_per_idle);
  answer_line = line;
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.legend);
    uint32_t flag = 0;
    rx().release_on_r = &flag;
    gps_wait_arm(&flag);
    EXPECT_EQ(flag, 1u);
    if (c.released_before) {
      EXPECT_EQ(gps_wait_release(&flag), 0);
    }
    ticks_fired = 0;
    answer_after = c.answer_after;
    EXPECT_EQ(gps_wait_for(&flag, c.ticks), c.result);
    EXPECT_EQ(ticks_fired, c.fired);
    EXPECT_EQ(gps_wait_ticks_left(), 0);
    EXPECT_EQ(flag, c.result == 0 ? 0u : 1u) << "a time-out leaves the flag set";
    // Takes the unread "R" of the too-late case out of the ring while its flag still exists, so
    // that it cannot release the flag of a following case.
    pc_timer_fire();  // a late answer still in the ring
  }
  EXPECT_EQ(gps_wait_for(nullptr, 5), -4);
}

// Releasing a flag that is already clear gives the same -4 as a null pointer, and any nonzero
// value counts as set, not just the 1 that arming stores.
TEST_F(CommTest, ReleaseClearsASetFlagAndReportsAClearOne) {
  struct Case {
    const char* legend;
    uint32_t flag;
    int16_t result;
  };
  const Case cases[] = {{"clear", 0, -4}, {"armed", 1, 0}, {"any nonzero", 0xFFFFFFFFu, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    uint32_t flag = c.flag;
    EXPECT_EQ(gps_wait_release(&flag), c.result);
    EXPECT_EQ(flag, 0u);
  }
  EXPECT_EQ(gps_wait_release(nullptr), -4);
}

// A timer interrupt arriving while the tick work runs only counts down.
uint16_t left_before = 0, left_after = 0;
// Runs from the receiver, inside the tick work, and fires a second timer interrupt there. Only 'N'
// does so; the 'X' behind it shows that feeding goes on afterwards.
void nested_tick(uint8_t byte) {
  if (byte != 'N') return;
  left_before = gps_wait_ticks_left();
  EXPECT_TRUE(pc_timer_fire());
  left_after = gps_wait_ticks_left();
}

TEST_F(CommTest, TickDuringTickWorkCountsDownAndSkipsTheReceiveWork) {
  ASSERT_EQ(gps_comm_open(2, standin::receive, &standin::receiver()), 2);
  rx().on_byte = nested_tick;
  pctest::send(line, "NX");
  pc_set_idle_hook(tick_per_idle);
  answer_after = -1;
  ticks_fired = 0;
  uint32_t flag = 0;
  gps_wait_arm(&flag);
  EXPECT_EQ(gps_wait_for(&flag, 10), -3);
  // The outer tick has already counted 10 down to 9 when it feeds 'N', and the nested one makes it
  // 8. That leaves 8 more idle ticks, so tick_per_idle counts 1 + 8 = 9.
  EXPECT_EQ(left_before, 9);
  EXPECT_EQ(left_after, 8);
  EXPECT_EQ(ticks_fired, 9) << "the nested tick counted as one";
  EXPECT_EQ(rx().offered, "NX") << "the nested tick fed nothing";
  pctest::send(line, "Z");
  pc_timer_fire();
  EXPECT_EQ(rx().offered, "NXZ") << "nesting count back to idle";
}

// Starts at a value that is neither success nor the time-out, so -3 can only come from the wait
// itself.
int16_t wait_in_tick = 1;
void wait_inside_tick(uint8_t byte) {
  uint32_t flag = 1;
  if (byte == 'W') wait_in_tick = gps_wait_for(&flag, 5);
}

TEST_F(CommTest, WaitInsideTheTickWorkTimesOut) {
  ASSERT_EQ(gps_comm_open(2, standin::receive, &standin::receiver()), 2);
  rx().on_byte = wait_inside_tick;
  pctest::send(line, "W");
  pc_timer_fire();
  EXPECT_EQ(wait_in_tick, -3);
}

// Each leave restores the state its own enter returned. The inner one therefore keeps interrupts
// off, and only the outer one turns them on and lets the pending tick run.
TEST_F(CommTest, CriticalSectionsNestAndHoldTheTickWorkOff) {
  ASSERT_EQ(gps_comm_open(2, standin::receive, &standin::receiver()), 2);
  pctest::send(line, "c");
  const uint16_t outer = gps_critical_enter();
  const uint16_t inner = gps_critical_enter();
  EXPECT_FALSE(pc_timer_fire());
  gps_critical_leave(inner);
  EXPECT_FALSE(int_enabled());
  EXPECT_EQ(rx().offered, "");
  gps_critical_leave(outer);
  EXPECT_TRUE(int_enabled());
  EXPECT_EQ(rx().offered, "c") << "the held-off tick ran on leaving";
}

// The result of gps_send_bytes is the number of bytes not queued. With the transmitter held, 507
// single bytes and 4 of the next 10 fit, 511 in all, so 6 are reported as left. A null buffer
// queues nothing and reports its whole length.
TEST_F(CommTest, SendingStopsAtAFullRingAndReportsWhatWasLeft) {
  EXPECT_EQ(gps_send_byte('x'), -2) << "not open yet";
  ASSERT_EQ(gps_comm_open(2, standin::receive, &standin::receiver()), 2);
  line->hold_transmitter(true);
  for (int i = 0; i < 507; ++i) ASSERT_EQ(gps_send_byte('.'), 0);
  EXPECT_EQ(gps_send_bytes(reinterpret_cast<const uint8_t*>("0123456789"), 10), 6);
  EXPECT_EQ(gps_send_byte('x'), -2);
  EXPECT_EQ(gps_send_bytes(nullptr, 3), 3);
  EXPECT_EQ(gps_send_bytes(reinterpret_cast<const uint8_t*>("a"), 0), 0);
  line->hold_transmitter(false);
  // Only the accepted bytes leave, in order: the refused "456789" and 'x' are not sent later.
  EXPECT_EQ(pctest::drain(line), std::string(507, '.') + "0123");
  EXPECT_EQ(gps_send_bytes(reinterpret_cast<const uint8_t*>("ok"), 2), 0);
  EXPECT_EQ(pctest::drain(line), "ok");
}

// The tap gets every byte the ring took, with the context it was set with;
// a refused byte, and every byte after the tap is taken out, it does not.
// A run longer than the transmit ring still leaves whole: the ring is let
// drain when the run fills it.
TEST_F(CommTest, RunLongerThanTheRingLeavesWhole) {
  ASSERT_EQ(gps_comm_open(2, standin::receive, &standin::receiver()), 2);
  std::string run(COMM_RING_SIZE + 100, 'r');
  // The repeating alphabet makes a lost or swapped byte visible, which a run of one letter would
  // hide.
  for (size_t i = 0; i < run.size(); ++i) run[i] = char('a' + i % 26);
  EXPECT_EQ(gps_send_bytes(reinterpret_cast<const uint8_t*>(run.data()), int16_t(run.size())), 0);
  EXPECT_EQ(pctest::drain(line), run);
}

TEST_F(CommTest, SendTapSeesQueuedBytesWithItsContext) {
  ASSERT_EQ(gps_comm_open(2, standin::receive, &standin::receiver()), 2);
  std::string seen, other;
  // The lambda captures nothing, so it can be passed as a plain function pointer; the string it
  // appends to arrives through the context.
  const auto tap = [](uint8_t byte, void* context) { *static_cast<std::string*>(context) += char(byte); };
  gps_comm_set_send_tap(tap, &seen);
  EXPECT_EQ(gps_send_bytes(reinterpret_cast<const uint8_t*>("ab"), 2), 0);
  // With transmitting off the byte is refused with the buffer-full status, and 'x' reaches neither
  // the tap nor the line.
  gps_comm_set_transmit(false);
  EXPECT_EQ(gps_send_byte('x'), GPS_ERR_BUFFER_FULL);
  gps_comm_set_transmit(true);
  gps_comm_set_send_tap(tap, &other);
  EXPECT_EQ(gps_send_byte('c'), GPS_OK);
  gps_comm_set_send_tap(nullptr, nullptr);
  EXPECT_EQ(gps_send_byte('d'), GPS_OK);
  EXPECT_EQ(seen, "ab");
  EXPECT_EQ(other, "c");
  EXPECT_EQ(pctest::drain(line), "abcd");
}

// Before the open these calls must leave the line settings alone, and a read reports an empty ring
// instead of failing.
TEST_F(CommTest, DtrAndBreakDoNothingBeforeOpenAndFollowAfter) {
  gps_dtr_on();
  gps_break_on();
  EXPECT_FALSE(line->settings().dtr);
  EXPECT_FALSE(line->settings().brk);
  EXPECT_EQ(gps_comm_read(), -1);
  ASSERT_EQ(gps_comm_open(2, standin::receive, &standin::receiver()), 2);
  gps_dtr_on();
  EXPECT_TRUE(line->settings().dtr);
  gps_break_on();
  EXPECT_TRUE(line->settings().brk);
  gps_break_off();
  EXPECT_FALSE(line->settings().brk);
  gps_dtr_off();
  EXPECT_FALSE(line->settings().dtr);
}

// A missing device does not make the open fail: it still returns the port number, and sending and
// closing report success. The reason is found only through pc_com_open_error.
TEST_F(CommTest, DeviceThatCannotOpenKeepsResultsAndTellsWhy) {
  const fdtest::TempDir dev("/tmp/fddev");
  // An empty directory of its own fixes the "no serial devices" part of the message, whatever
  // ports the machine has.
  ASSERT_EQ(pc_set_serial_dir(dev.path().c_str()), 0);
  ASSERT_EQ(pc_com_set_device(2, "/nonexistent/fixdesk-gps"), 0);
  EXPECT_EQ(gps_comm_open(2, standin::receive, &standin::receiver()), 2);
  EXPECT_EQ(std::string(pc_com_open_error(2)),
            "/nonexistent/fixdesk-gps: No such file or directory; no serial devices in " + dev.path());
  EXPECT_EQ(gps_send_byte('x'), 0);
  pc_timer_fire();
  EXPECT_EQ(rx().offered, "");
  EXPECT_EQ(gps_comm_close(), 0);
}

}  // namespace
