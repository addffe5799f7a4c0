// The 8250 register model over an in-memory line.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "tests/platform/pc_testing.h"

namespace {

// Drives an emulated UART through its I/O ports and checks the effects at the far end of an
// in-memory line, and the reverse. Each test gets its line from SetUp; the test plays both the
// program doing port I/O and the remote device. The interrupt test adds the interrupt controller's
// mask port and a handler that logs every cause it reads, so the log shows which requests reached
// the CPU.
constexpr uint16_t kBase = 0x3F8;  // COM1, IRQ 4
enum { kRbr = 0, kIer = 1, kIir = 2, kLcr = 3, kMcr = 4, kLsr = 5 };

class Uart8250Test : public pctest::PcTest {
 protected:
  void SetUp() override {
    PcTest::SetUp();
    line = pc_com_attach_memory(1);
  }
  PcMemLine* line = nullptr;
};

TEST_F(Uart8250Test, BytesPassBothWaysThroughTheRegisters) {
  EXPECT_EQ(inportb(kBase + kLsr), 0x60) << "idle: transmitter empty";
  outportb(kBase + kRbr, 'a');
  outportb(kBase + kRbr, 'b');
  EXPECT_EQ(pctest::drain(line), "ab");
  EXPECT_EQ(pctest::send(line, "xy"), 2u);
  EXPECT_EQ(inportb(kBase + kLsr) & 0x01, 0x01);
  EXPECT_EQ(inportb(kBase + kRbr), 'x');
  EXPECT_EQ(inportb(kBase + kRbr), 'y');
  EXPECT_EQ(inportb(kBase + kLsr) & 0x01, 0x00);
}

TEST_F(Uart8250Test, HeldTransmitterIsBusyAndRaisesItsInterruptWhenFree) {
  outportb(kBase + kMcr, 0x08);
  outportb(kBase + kIer, 0x02);
  // The transmitter is already idle, so enabling its interrupt raises cause 0x02 at once. The read
  // that reports it also consumes it, and 0x01 then means nothing is pending.
  EXPECT_EQ(inportb(kBase + kIir), 0x02);
  EXPECT_EQ(inportb(kBase + kIir), 0x01) << "reading the cause clears it";
  line->hold_transmitter(true);
  EXPECT_EQ(inportb(kBase + kLsr) & 0x60, 0x00);
  outportb(kBase + kRbr, 'z');  // dropped: the holding register is full
  line->hold_transmitter(false);
  EXPECT_EQ(inportb(kBase + kIir), 0x02);
  EXPECT_EQ(line->sent(), 0u);
}

// Global because the handler is a plain function without captures. The test must clear it before
// installing the handler.
std::vector<int> causes;
void recording_isr() {
  const uint8_t id = inportb(kBase + kIir);
  causes.push_back(id);
  // Emptying the receiver buffer is what ends cause 0x04; otherwise the request would stay raised
  // and the next byte could not signal anew.
  if (id == 0x04) inportb(kBase + kRbr);
  // 0x64 is the end-of-interrupt for IRQ 4 alone (0x60 + 4). Without it the controller keeps IRQ 4
  // in service and blocks the next one.
  outportb(0x20, 0x64);
}

TEST_F(Uart8250Test, ReceiveInterruptNeedsEnableOut2AndAnUnmaskedIrq) {
  causes.clear();
  // IRQ 4 arrives at vector 0x08 + 4 = 0x0C, and its mask bit is 1 << 4 = 0x10; a clear bit lets
  // it through.
  dos_set_vector(0x0C, recording_isr);
  outportb(0x21, uint8_t(inportb(0x21) & ~0x10));
  outportb(kBase + kIer, 0x01);
  pctest::send(line, "1");
  EXPECT_TRUE(causes.empty()) << "OUT2 off: the IRQ line is not driven";
  // Takes "1" by hand, since no handler ran for it, so that "2" finds an empty buffer and raises a
  // request of its own.
  inportb(kBase + kRbr);
  outportb(kBase + kMcr, 0x08);
  pctest::send(line, "2");
  EXPECT_EQ(causes, std::vector<int>{0x04});
  outportb(0x21, uint8_t(inportb(0x21) | 0x10));
  pctest::send(line, "3");
  EXPECT_EQ(causes.size(), 1u) << "masked";
  outportb(0x21, uint8_t(inportb(0x21) & ~0x10));
  EXPECT_EQ(causes, (std::vector<int>{0x04, 0x04})) << "latched request taken at unmask";
}

struct LcrCase {
  const char* legend;
  uint8_t lcr;
  // Parity counts 0 none, 1 odd, 2 even, 3 mark, 4 space. A stop_bits of 2 stands for 1.5 when
  // there are 5 data bits.
  uint8_t data_bits, parity, stop_bits;
  bool brk;
};

TEST_F(Uart8250Test, LineControlAndDivisorBecomeTheLineSetting) {
  const LcrCase cases[] = {
      {"8 odd 1", 0x0B, 8, 1, 1, false}, {"8 even 1", 0x1B, 8, 2, 1, false},
      {"8 mark 1", 0x2B, 8, 3, 1, false}, {"8 space 1", 0x3B, 8, 4, 1, false},
      {"5 none 1.5", 0x04, 5, 0, 2, false}, {"7 none 1 break", 0x42, 7, 0, 1, true},
  };
  // Bit 7 turns offsets 0 and 1 into the divisor latch: 115200 / 12 = 9600 baud. The cases all
  // have bit 7 clear, so their first write returns the offsets to normal use.
  outportb(kBase + kLcr, 0x80);
  outportb(kBase + 1, 0);
  outportb(kBase + 0, 12);
  for (const LcrCase& c : cases) {
    SCOPED_TRACE(c.legend);
    outportb(kBase + kLcr, c.lcr);
    const PcLineSettings s = line->settings();
    EXPECT_EQ(s.baud, 9600u);
    EXPECT_EQ(s.data_bits, c.data_bits);
    EXPECT_EQ(s.parity, c.parity);
    EXPECT_EQ(s.stop_bits, c.stop_bits);
    EXPECT_EQ(s.brk, c.brk);
  }
  EXPECT_EQ(pctest::divisor(kBase), 12);
  outportb(kBase + kMcr, 0x01);
  EXPECT_TRUE(line->settings().dtr);
  EXPECT_FALSE(line->settings().rts);
  outportb(kBase + kMcr, 0x02);
  EXPECT_FALSE(line->settings().dtr);
  EXPECT_TRUE(line->settings().rts);
}

TEST_F(Uart8250Test, UnservedInputWaitsInTheLineQueueUntilItIsFull) {
  std::vector<uint8_t> lots(PC_MEM_LINE_QUEUE + 100, 'q');
  EXPECT_EQ(line->write(lots.data(), lots.size()), PC_MEM_LINE_QUEUE + 1)
      << "receiver buffer plus the queue";
  EXPECT_EQ(inportb(kBase + kRbr), 'q');
  // The read freed exactly one place, so one byte of the five is accepted.
  EXPECT_EQ(line->write(lots.data(), 5), 1u);
}

}  // namespace
