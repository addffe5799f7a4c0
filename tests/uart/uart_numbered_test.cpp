// The port-numbered UART driver over the emulated PC's in-memory lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/uart.h"
#include "tests/platform/pc_testing.h"

namespace {

// Drives the com_ calls against in-memory serial lines and checks both what they return and what
// they leave in the emulated registers, interrupt vectors and interrupt mask. The fixture resets
// the driver, attaches a line to ports 1 to 4 and lends its own arrays as rings. Received bytes
// enter through the line and leave by com_get; sent bytes enter by com_put or com_queue and are
// drained from the line. Port numbers start at 1 but com_ports at 0, so port n is com_ports[n -
// 1]. A close succeeds only while the port's own handler holds the vector, so ports sharing an IRQ
// close in reverse order of opening.
struct Row {
  uint16_t base;
  uint8_t vector, mask;
  pc_vector isr;
};
// Row 0 is blank so that a port number indexes its row directly. COM1 and COM3 share IRQ 4 (vector
// 8 + 4 = 0x0C, mask bit 1 << 4 = 0x10); COM2 and COM4 share IRQ 3 (0x0B, 0x08).
const Row kRows[5] = {{}, {0x3F8, 0x0C, 0x10, com_isr1}, {0x2F8, 0x0B, 0x08, com_isr2},
                      {0x3E8, 0x0C, 0x10, com_isr3}, {0x2E8, 0x0B, 0x08, com_isr4}};

class UartTest : public pctest::PcTest {
 protected:
  void SetUp() override {
    PcTest::SetUp();
    com_reset();  // ports a failed or earlier test left open
    for (int c = 1; c <= 4; ++c) line[c] = pc_com_attach_memory(c);
  }
  // The sizes must not exceed 512, the length of the arrays handed to the driver. The result is
  // the port really opened, which is 1 for an unknown number.
  int16_t open(int16_t port, uint16_t rx_size = 512, uint16_t tx_size = 512) {
    return com_open(port, 9600, 8, 1, COM_PARITY_ODD, rx, rx_size, tx, tx_size);
  }
  // com_get gives a byte as 0 to 255 and -1 when the ring is empty, so b has to be wider than a
  // byte: 0xFF must not end the loop.
  std::string take_all(int16_t port) {
    std::string s;
    for (int16_t b; (b = com_get(port)) >= 0;) s += char(b);
    return s;
  }
  PcMemLine* line[5] = {};
  uint8_t rx[512] = {};
  uint8_t tx[512] = {};
};

TEST_F(UartTest, PortNumbersSelectTheirRowAnythingElseCom1) {
  struct Case {
    const char* legend;
    int16_t port, opened;
  };
  const Case cases[] = {{"COM1", 1, 1}, {"COM2", 2, 2}, {"COM3", 3, 3}, {"COM4", 4, 4},
                        {"0", 0, 1},    {"7", 7, 1},    {"-1", -1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const Row& r = kRows[c.opened];
    // Read before the open, which clears the port's bit; both the expected pic_unmasked and the
    // value after the close are derived from it.
    const uint8_t mask_before = inportb(0x21);
    ASSERT_EQ(open(c.port), c.opened);
    EXPECT_EQ(com_ports[c.opened - 1].base, r.base);
    EXPECT_EQ(dos_get_vector(r.vector), r.isr);
    EXPECT_EQ(inportb(0x21) & r.mask, 0) << "IRQ unmasked";
    EXPECT_EQ(com_ports[c.opened - 1].pic_unmasked, (mask_before & r.mask) ? 1 : 0);
    // The divisor is 115200 / baud: 115200 / 9600 = 12.
    EXPECT_EQ(pctest::divisor(r.base), 12);
    const PcLineSettings s = line[c.opened]->settings();
    EXPECT_EQ(s.baud, 9600u);
    EXPECT_EQ(s.data_bits, 8);
    EXPECT_EQ(s.parity, 1);
    EXPECT_EQ(s.stop_bits, 1);
    EXPECT_TRUE(s.rts);
    EXPECT_EQ(inportb(r.base + 1), 0x01) << "receive interrupts only";
    // Closes the port that was opened, not the one asked for: com_close does not turn 0 or -1 into
    // COM1 as com_open does. Without the close the next case falling back to COM1 would get -1.
    ASSERT_EQ(com_close(c.opened), 0);
    EXPECT_EQ(inportb(0x21), mask_before) << "mask put back";
  }
}

TEST_F(UartTest, LineCodesBuildTheLineControlValue) {
  struct Case {
    const char* legend;
    int16_t data, stop, parity;
    uint8_t lcr;
  };
  // Bits 0-1 hold data bits - 5, bit 2 asks for the longer stop, bits 3-5 hold the parity. So
  // 8/1/odd is 0x03 + 0x08 = 0x0B, and 7/1/space is 0x02 + 0x38 = 0x3A.
  const Case cases[] = {
      {"8/1/odd", 8, 1, COM_PARITY_ODD, 0x0B},   {"9 data bits -> 8", 9, 1, 0, 0x03},
      {"0 stop bits -> 2", 8, 0, 0, 0x07},       {"parity 7 -> none", 8, 1, 7, 0x03},
      {"5/2/even", 5, 2, COM_PARITY_EVEN, 0x1C}, {"6/1/mark", 6, 1, COM_PARITY_MARK, 0x29},
      {"7/1/space", 7, 1, COM_PARITY_SPACE, 0x3A}, {"parity -1 -> none", 8, 1, -1, 0x03},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ASSERT_EQ(com_open(2, 9600, c.data, c.stop, c.parity, rx, 512, tx, 512), 2);
    EXPECT_EQ(com_ports[1].lcr, c.lcr);
    EXPECT_EQ(inportb(0x2F8 + 3), c.lcr);
    ASSERT_EQ(com_close(2), 0);
  }
}

TEST_F(UartTest, OpeningAnOpenPortGivesMinusOneAndChangesNothing) {
  ASSERT_EQ(open(1), 1);
  pctest::send(line[1], "abc");
  const uint8_t lcr = inportb(0x3F8 + 3);
  uint8_t other[16];
  // Port 7 falls back to COM1, which is already open, so the busy check must apply after the
  // fallback. Each setting differs from the first open, so that a partial change would show below.
  EXPECT_EQ(com_open(7, 1200, 7, 2, COM_PARITY_EVEN, other, 16, other, 16), -1);
  EXPECT_EQ(com_rx_count(1), 3);
  EXPECT_EQ(com_ports[0].rx_buf, rx);
  EXPECT_EQ(inportb(0x3F8 + 3), lcr);
  EXPECT_EQ(pctest::divisor(0x3F8), 12);
  EXPECT_EQ(dos_get_vector(0x0C), com_isr1);
  EXPECT_EQ(take_all(1), "abc");
}

TEST_F(UartTest, ReceiveRingKeepsTheFirst511BytesInOrder) {
  struct Case {
    const char* legend;
    uint16_t size;
  };
  for (const Case& c : {Case{"512-byte ring", 512}, Case{"4-byte ring", 4}}) {
    SCOPED_TRACE(c.legend);
    ASSERT_EQ(open(1, c.size), 1);
    // Sends 41 bytes more than fit, since one slot stays empty to tell a full ring from an empty
    // one. Of the 44 bytes for the 4-byte ring, the first three (0, 7, 14) stay and the later ones
    // are dropped.
    std::vector<uint8_t> sent(c.size + 40);
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = uint8_t(i * 7);
    line[1]->write(sent.data(), sent.size());
    EXPECT_EQ(com_rx_count(1), c.size - 1);
    for (size_t i = 0; i + 1 < c.size; ++i) ASSERT_EQ(com_get(1), sent[i]) << "byte " << i;
    EXPECT_EQ(com_get(1), -1);
    EXPECT_EQ(com_rx_count(1), 0);
    ASSERT_EQ(com_close(1), 0);
  }
}

TEST_F(UartTest, PeekLooksAheadToTheNewestByteAndAcrossTheWrap) {
  ASSERT_EQ(open(1, 8), 1);
  // Six bytes in and out move the ring's start to position 6, so the next seven fill it across the
  // wrap.
  pctest::send(line[1], "012345");
  EXPECT_EQ(take_all(1), "012345");
  pctest::send(line[1], "abcdefg");  // positions 6, 7, 0, 1, ...
  ASSERT_EQ(com_rx_count(1), 7);
  for (int16_t n = 0; n < 7; ++n) EXPECT_EQ(com_peek(1, n), "abcdefg"[n]) << n;
  EXPECT_EQ(com_peek(1, 7), -1) << "n = rx_count";
  EXPECT_EQ(com_peek(1, -1), -1);
  EXPECT_EQ(com_rx_count(1), 7) << "peek takes nothing";
  EXPECT_EQ(take_all(1), "abcdefg");
}

TEST_F(UartTest, TransmitRingHolds511WhileTheTransmitterIsStalled) {
  ASSERT_EQ(open(1), 1);
  line[1]->hold_transmitter(true);
  for (int i = 0; i < 511; ++i) ASSERT_EQ(com_put(1, uint8_t(i)), 1) << i;
  EXPECT_EQ(com_put(1, 0xEE), 0);
  EXPECT_EQ(com_tx_count(1), 511);
  // Free space is size minus count, 512 - 511 = 1, so a ring that refuses com_put still reports
  // the slot it keeps empty.
  EXPECT_EQ(com_tx_free(1), 1);
  line[1]->hold_transmitter(false);
  const std::string out = pctest::drain(line[1]);
  ASSERT_EQ(out.size(), 511u);
  for (int i = 0; i < 511; ++i) ASSERT_EQ(uint8_t(out[i]), uint8_t(i)) << i;
  EXPECT_EQ(com_tx_count(1), 0);
}

TEST_F(UartTest, TransmitterInterruptIsOnExactlyWhileBytesWait) {
  ASSERT_EQ(open(2), 2);
  line[2]->hold_transmitter(true);
  com_put_string(2, "hi");
  // Bit 0 enables the receive interrupt and bit 1 the transmitter-empty one, hence 0x03 while
  // bytes wait and 0x01 otherwise.
  EXPECT_EQ(inportb(0x2F8 + 1), 0x03) << "set by com_put";
  line[2]->hold_transmitter(false);
  EXPECT_EQ(inportb(0x2F8 + 1), 0x01) << "cleared when the ring ran empty";
  EXPECT_EQ(pctest::drain(line[2]), "hi");
  EXPECT_EQ(com_put(2, '!'), 1);
  EXPECT_EQ(pctest::drain(line[2]), "!") << "sent at once by the next com_put";
  EXPECT_EQ(inportb(0x2F8 + 1), 0x01);
  com_put_string(2, nullptr);
}

TEST_F(UartTest, QueuedBytesWaitForTheTransmitterStart) {
  ASSERT_EQ(open(2), 2);
  EXPECT_EQ(com_queue(2, 'o'), 1);
  EXPECT_EQ(com_queue(2, 'k'), 1);
  EXPECT_EQ(inportb(0x2F8 + 1), 0x01) << "transmitter interrupt still off";
  EXPECT_EQ(com_tx_count(2), 2);
  EXPECT_EQ(line[2]->sent(), 0u);
  com_start_transmit(2);
  EXPECT_EQ(pctest::drain(line[2]), "ok");
  EXPECT_EQ(inportb(0x2F8 + 1), 0x01) << "off again once the ring ran empty";
}

TEST_F(UartTest, SharedIrqChainsAndClosesInReverseOrder) {
  const pc_vector original = dos_get_vector(0x0C);
  ASSERT_EQ(open(1), 1);
  // COM3 needs its own rings because COM1 is using the fixture's. They are locals, so COM3 has to
  // be closed before the test returns.
  uint8_t rx3[64], tx3[64];
  ASSERT_EQ(com_open(3, 9600, 8, 1, COM_PARITY_ODD, rx3, 64, tx3, 64), 3);
  EXPECT_EQ(dos_get_vector(0x0C), com_isr3) << "opened last owns the vector";
  pctest::send(line[1], "one");
  pctest::send(line[3], "three");
  EXPECT_EQ(take_all(1), "one") << "reached through the chain";
  EXPECT_EQ(take_all(3), "three");
  EXPECT_EQ(pctest::in_service(), 0);
  EXPECT_EQ(com_close(1), -1) << "COM3 still owns the vector";
  EXPECT_EQ(com_close(3), 0);
  EXPECT_EQ(dos_get_vector(0x0C), com_isr1);
  EXPECT_EQ(com_close(1), 0);
  EXPECT_EQ(dos_get_vector(0x0C), original);
}

int foreign_calls = 0;
void foreign_handler() { ++foreign_calls; }

TEST_F(UartTest, InterruptNotOursGoesToThePreviousOwnerWithoutOurEoi) {
  foreign_calls = 0;
  // Installed before the open, so that the driver saves it as the previous owner and passes on
  // interrupts that are not its own.
  dos_set_vector(0x0C, foreign_handler);
  ASSERT_EQ(open(1), 1);
  // COM3 is set up through its registers, without the driver: receive interrupt on, then OUT2,
  // which lets the interrupt reach the controller on a PC.
  outportb(0x3E8 + 1, 0x01);  // another device on IRQ 4: COM3, not ours
  outportb(0x3E8 + 4, 0x08);
  pctest::send(line[3], "x");
  EXPECT_EQ(foreign_calls, 1);
  EXPECT_EQ(pctest::in_service(), 0x10) << "the owner acknowledges its own interrupt";
  // Specific end-of-interrupt for IRQ 4 (0x60 + 4), sent by hand because foreign_handler sends
  // none.
  outportb(0x20, 0x64);
  EXPECT_EQ(com_close(1), 0);
  EXPECT_EQ(dos_get_vector(0x0C), foreign_handler);
}

TEST_F(UartTest, VectorTakenOverMakesCloseFailAndLeavesItAlone) {
  ASSERT_EQ(open(2), 2);
  dos_set_vector(0x0B, foreign_handler);
  EXPECT_EQ(com_close(2), -1);
  EXPECT_EQ(dos_get_vector(0x0B), foreign_handler);
  EXPECT_NE(com_ports[1].base, 0) << "still marked open";
  EXPECT_EQ(inportb(0x2F8 + 1), 0x00) << "controller silenced";
  EXPECT_EQ(inportb(0x21) & 0x08, 0) << "mask left as it was";
  // A refused close keeps the port's record, so it can be repeated once the handler is back in the
  // vector.
  dos_set_vector(0x0B, com_isr2);
  EXPECT_EQ(com_close(2), 0);
  EXPECT_EQ(com_close(2), -1) << "not open";
}

TEST_F(UartTest, AlreadyUnmaskedIrqStaysUnmaskedAfterClose) {
  // Clears the mask bit before the open. The driver then records that it did not unmask the IRQ
  // itself, and the close leaves it enabled for whoever did.
  outportb(0x21, uint8_t(inportb(0x21) & ~0x10));
  ASSERT_EQ(open(1), 1);
  EXPECT_EQ(com_ports[0].pic_unmasked, 0);
  ASSERT_EQ(com_close(1), 0);
  EXPECT_EQ(inportb(0x21) & 0x10, 0);
}

TEST_F(UartTest, DtrAndBreakFollowTheCallsAndOpenCloseKeepDtr) {
  ASSERT_EQ(open(2), 2);
  EXPECT_FALSE(line[2]->settings().dtr);
  com_dtr_on(2);
  EXPECT_TRUE(line[2]->settings().dtr);
  com_break_on(2);
  EXPECT_TRUE(line[2]->settings().brk);
  // The break bit 0x40 is added to the 8/1/odd value 0x0B, in the driver's stored copy as well.
  EXPECT_EQ(com_ports[2 - 1].lcr, 0x4B);
  com_break_off(2);
  EXPECT_FALSE(line[2]->settings().brk);
  ASSERT_EQ(com_close(2), 0);
  EXPECT_TRUE(line[2]->settings().dtr) << "close keeps DTR";
  EXPECT_FALSE(line[2]->settings().rts);
  ASSERT_EQ(open(2), 2);
  EXPECT_TRUE(line[2]->settings().dtr) << "open keeps DTR";
  com_dtr_off(2);
  EXPECT_FALSE(line[2]->settings().dtr);
}

TEST_F(UartTest, BadNumbersAndClosedPortsGiveFailureValues) {
  ASSERT_EQ(open(1), 1);
  pctest::send(line[1], "k");
  // Three numbers out of range and one valid port that is closed. COM1 stays open holding one
  // byte, so a call that fell back to it would change the count checked at the end.
  for (int16_t port : {int16_t(0), int16_t(5), int16_t(-1), int16_t(2)}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(com_put(port, 'a'), 0);
    EXPECT_EQ(com_queue(port, 'a'), 0);
    com_start_transmit(port);
    EXPECT_EQ(com_get(port), -1);
    EXPECT_EQ(com_rx_count(port), 0);
    EXPECT_EQ(com_tx_count(port), 0);
    EXPECT_EQ(com_peek(port, 0), -1);
    EXPECT_EQ(com_tx_free(port), 0);
    EXPECT_EQ(com_close(port), -1);
    com_break_on(port);
    com_dtr_on(port);
    com_put_string(port, "zz");
    com_flush_rx(port);
    com_flush_tx(port);
  }
  EXPECT_FALSE(line[2]->settings().dtr);
  EXPECT_EQ(line[2]->sent(), 0u);
  EXPECT_EQ(com_rx_count(1), 1) << "other ports untouched";
}

TEST_F(UartTest, FlushesEmptyTheRings) {
  ASSERT_EQ(open(1), 1);
  pctest::send(line[1], "old");
  // Keeps "stale" in the ring; with a running transmitter it would be sent before the flush.
  line[1]->hold_transmitter(true);
  com_put_string(1, "stale");
  com_flush_rx(1);
  com_flush_tx(1);
  EXPECT_EQ(com_rx_count(1), 0);
  EXPECT_EQ(com_get(1), -1);
  EXPECT_EQ(com_tx_free(1), 512);
  line[1]->hold_transmitter(false);
  EXPECT_EQ(pctest::drain(line[1]), "");
  pctest::send(line[1], "new");
  EXPECT_EQ(take_all(1), "new");
}

}  // namespace
