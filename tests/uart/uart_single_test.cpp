// The single-port UART driver (COM1 or COM2, fixed rings).
#include <gtest/gtest.h>

#include <string>

#include "drivers/uart.h"
#include "tests/platform/pc_testing.h"

namespace {

// Checks the driver variant whose calls take no port number: com_open picks COM1 or COM2, and
// later calls act on that one port through com_single and the fixed rings. The fixture resets the
// driver and attaches a memory line to both ports, so a test can play the far end or look at the
// line settings. Several tests pin down behavior that differs from the numbered driver: DTR is
// dropped, interrupts are not chained, and close restores the vector unconditionally.
class UartSingleTest : public pctest::PcTest {
 protected:
  void SetUp() override {
    PcTest::SetUp();
    com_reset();  // ports a failed or earlier test left open
    com1 = pc_com_attach_memory(1);
    com2 = pc_com_attach_memory(2);
  }
  std::string take_all() {
    std::string s;
    for (int16_t b; (b = com_get()) >= 0;) s += char(b);
    return s;
  }
  PcMemLine* com1 = nullptr;
  PcMemLine* com2 = nullptr;
};

TEST_F(UartSingleTest, CallsBeforeTheFirstOpenDoNothing) {
  com_dtr_on();
  com_break_on();
  com_put_string("x");
  com_close();
  EXPECT_EQ(com_put('a'), 0);
  EXPECT_EQ(com_get(), -1);
  EXPECT_EQ(com_peek(0), -1);
  EXPECT_EQ(com_rx_count(), 0);
  EXPECT_EQ(com_tx_free(), 0);
  EXPECT_FALSE(com1->settings().dtr);
  EXPECT_FALSE(com1->settings().brk);
}

TEST_F(UartSingleTest, PortTwoIsCom2EveryOtherNumberCom1) {
  struct Case {
    const char* legend;
    int16_t port;
    uint16_t base;
    uint8_t vector;
  };
  // 3 and 4 also lead to COM1 here, while the numbered driver has rows of its own for them.
  const Case cases[] = {
      {"2", 2, 0x2F8, 0x0B}, {"1", 1, 0x3F8, 0x0C}, {"3", 3, 0x3F8, 0x0C}, {"4", 4, 0x3F8, 0x0C}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const pc_vector before = dos_get_vector(c.vector);
    com_open(c.port, 9600, 8, 1, COM_PARITY_ODD);
    EXPECT_EQ(com_single.base, c.base);
    EXPECT_EQ(dos_get_vector(c.vector), com_isr);
    EXPECT_EQ(inportb(c.base + 3), 0x0B);
    EXPECT_EQ(pctest::divisor(c.base), 12);
    // The caller passes no buffers, so both rings must be the fixed ones.
    EXPECT_EQ(com_single.rx_buf, com_fixed_rings.rx);
    EXPECT_EQ(com_single.tx_buf, com_fixed_rings.tx);
    com_close();
    EXPECT_EQ(dos_get_vector(c.vector), before);
  }
}

TEST_F(UartSingleTest, OpenDropsDtrAndCloseDropsEverything) {
  outportb(0x2F8 + 4, 0x01);  // DTR was on
  com_open(2, 9600, 8, 1, COM_PARITY_ODD);
  // RTS (0x02) and the interrupt gate (0x08) are on, and the DTR bit set above is gone.
  EXPECT_EQ(inportb(0x2F8 + 4), 0x0A);
  EXPECT_FALSE(com2->settings().dtr);
  com_dtr_on();
  EXPECT_TRUE(com2->settings().dtr);
  com_close();
  EXPECT_EQ(inportb(0x2F8 + 4), 0x00);
  EXPECT_FALSE(com2->settings().dtr);
}

TEST_F(UartSingleTest, BytesPassAndTheRingsHold511) {
  com_open(1, 9600, 8, 1, COM_PARITY_ODD);
  std::string lots(600, 'r');
  pctest::send(com1, lots);
  // Of the 600 bytes the last 89 are dropped.
  EXPECT_EQ(com_rx_count(), 511);
  EXPECT_EQ(take_all(), std::string(511, 'r'));
  com1->hold_transmitter(true);
  for (int i = 0; i < 511; ++i) ASSERT_EQ(com_put('t'), 1);
  EXPECT_EQ(com_put('t'), 0);
  com1->hold_transmitter(false);
  EXPECT_EQ(pctest::drain(com1), std::string(511, 't'));
}

int foreign_calls = 0;
void foreign_handler() { ++foreign_calls; }

TEST_F(UartSingleTest, ServiceAlwaysAcknowledgesAndNeverChains) {
  // Installed before the open, so this is the handler the driver saves and would call if it
  // chained.
  dos_set_vector(0x0C, foreign_handler);
  com_open(1, 9600, 8, 1, COM_PARITY_ODD);
  outportb(0x3E8 + 1, 0x01);  // COM3 interrupts on the same IRQ
  outportb(0x3E8 + 4, 0x08);
  pctest::send(pc_com_attach_memory(3), "x");
  EXPECT_EQ(foreign_calls, 0);
  // The interrupt came from COM3, yet the driver has acknowledged it, so IRQ 4 is not left in
  // service.
  EXPECT_EQ(pctest::in_service(), 0);
}

TEST_F(UartSingleTest, CloseRestoresTheVectorEvenWhenTakenOverAndStaysUsable) {
  const pc_vector original = dos_get_vector(0x0B);
  com_open(2, 9600, 8, 1, COM_PARITY_ODD);
  dos_set_vector(0x0B, foreign_handler);
  com_close();
  // The saved vector goes back over the foreign handler, where the numbered driver would refuse to
  // close.
  EXPECT_EQ(dos_get_vector(0x0B), original);
  EXPECT_NE(com_single.base, 0) << "not marked closed";
  // The base stays set after the close, which is why com_put below still accepts a byte.
  EXPECT_EQ(com_put('a'), 1);
}

TEST_F(UartSingleTest, OpeningTwiceKeepsThePreviousVectorOwner) {
  dos_set_vector(0x0C, foreign_handler);
  com_open(1, 9600, 8, 1, COM_PARITY_ODD);
  pctest::send(com1, "ab");
  // The vector is already com_isr at this point. Saving it as the previous owner would make the
  // close below put back com_isr instead of foreign_handler.
  com_open(1, 9600, 8, 1, COM_PARITY_ODD);
  EXPECT_EQ(com_rx_count(), 0) << "rings emptied";
  com_close();
  EXPECT_EQ(dos_get_vector(0x0C), foreign_handler);
}

}  // namespace
