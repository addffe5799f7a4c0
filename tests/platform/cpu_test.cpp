// Interrupt flag, vectors, interrupt controller, timer and BIOS service of
// the emulated PC.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "tests/platform/pc_testing.h"

namespace {

using pctest::PcTest;

std::atomic<int> ticks_seen{0};
// When false, the handler returns without an EOI and IRQ 0 stays in service.
bool send_eoi = true;
void counting_timer() {
  ++ticks_seen;
  if (send_eoi) outportb(0x20, 0x20);
}

class CpuTest : public PcTest {
 protected:
  // The handlers are plain functions and keep their state in globals, which outlive the fixture
  // and so are set again for each test.
  void SetUp() override {
    PcTest::SetUp();
    ticks_seen = 0;
    send_eoi = true;
  }
};

TEST_F(CpuTest, SavedFlagsNestAndRestoreOnlyWhatTheyDisabled) {
  EXPECT_TRUE(int_enabled());
  const uint16_t outer = int_save_disable();
  EXPECT_TRUE(outer & PC_FLAG_IF);
  EXPECT_FALSE(int_enabled());
  // Interrupts are off already, so this saved word has the flag clear and restoring it can't
  // switch them on too early.
  const uint16_t inner = int_save_disable();
  EXPECT_FALSE(inner & PC_FLAG_IF);
  int_restore(inner);
  EXPECT_FALSE(int_enabled()) << "inner restore must keep interrupts off";
  int_restore(outer);
  EXPECT_TRUE(int_enabled());
  int_disable();
  EXPECT_FALSE(int_enabled());
  int_enable();
  EXPECT_TRUE(int_enabled());
}

TEST_F(CpuTest, TickWhileDisabledIsTakenWhenInterruptsComeBack) {
  dos_set_vector(0x08, counting_timer);
  const uint16_t f = int_save_disable();
  // False means that the interrupt was not taken at once. The tick is kept, and the restore below
  // runs the handler before it returns.
  EXPECT_FALSE(pc_timer_fire());
  EXPECT_EQ(ticks_seen, 0);
  int_restore(f);
  EXPECT_EQ(ticks_seen, 1);
}

TEST_F(CpuTest, VectorsStartWithBiosRoutinesAndCanBeReplaced) {
  const pc_vector bios8 = dos_get_vector(0x08);
  ASSERT_NE(bios8, nullptr);
  ASSERT_NE(dos_get_vector(0x0C), nullptr);
  ASSERT_NE(dos_get_vector(0x60), nullptr);
  EXPECT_TRUE(pc_timer_fire());
  EXPECT_EQ(pc_bios_ticks(), 1u);
  EXPECT_EQ(pctest::in_service(), 0) << "the BIOS tick acknowledges itself";

  dos_set_vector(0x08, counting_timer);
  EXPECT_EQ(dos_get_vector(0x08), counting_timer);
  EXPECT_TRUE(pc_timer_fire());
  EXPECT_EQ(ticks_seen, 1);
  // Still 1: the replacement handler does not chain to the BIOS routine, so that count stands
  // still.
  EXPECT_EQ(pc_bios_ticks(), 1u);
  dos_set_vector(0x08, nullptr);
  EXPECT_EQ(dos_get_vector(0x08), bios8);
}

void enabling_handler() { int_enable(); }

TEST_F(CpuTest, ChainedHandlerCannotLeaveInterruptsEnabled) {
  const uint16_t f = int_save_disable();
  pc_chain(enabling_handler);
  EXPECT_FALSE(int_enabled());
  int_restore(f);
  pc_chain(nullptr);  // nothing to call: no harm
  EXPECT_TRUE(int_enabled());
}

TEST_F(CpuTest, SecondTickWaitsForEoiAndMaskedTickForUnmask) {
  dos_set_vector(0x08, counting_timer);
  send_eoi = false;
  EXPECT_TRUE(pc_timer_fire());
  EXPECT_EQ(pctest::in_service(), 0x01);
  EXPECT_FALSE(pc_timer_fire()) << "IRQ 0 still in service";
  EXPECT_EQ(ticks_seen, 1);
  // Must be set before the EOI below, since the handler runs inside that port write and has to
  // acknowledge its own tick.
  send_eoi = true;
  outportb(0x20, 0x60);  // specific EOI for IRQ 0: the latched tick runs now
  EXPECT_EQ(ticks_seen, 2);
  EXPECT_EQ(pctest::in_service(), 0);

  const uint8_t mask = inportb(0x21);
  // Bit 0 of the mask register holds back IRQ 0. The tick fired meanwhile is latched and runs when
  // the old mask is written back.
  outportb(0x21, uint8_t(mask | 0x01));
  EXPECT_FALSE(pc_timer_fire());
  EXPECT_EQ(ticks_seen, 2);
  outportb(0x21, mask);
  EXPECT_EQ(ticks_seen, 3);
}

// Timer interrupt 8 not yet acknowledged holds back the serial interrupt
// even with interrupts enabled; the EOI lets it through.
std::atomic<int> serial_seen{0};
PcMemLine* com1 = nullptr;
// Starts at -1 so that a timer handler that never ran can't pass for the expected 0.
int serial_before_eoi = -1;
void serial_handler() {
  ++serial_seen;
  // Reading the data register takes the byte and so ends the UART's request; 0x64 is then the
  // specific EOI for IRQ 4 (0x60 + 4).
  inportb(0x3F8);
  outportb(0x20, 0x64);
}
void timer_writing_to_com1() {
  // With the processor's flag on, only the controller's priority can hold IRQ 4 back. The count is
  // sampled between the write and the EOI for that reason.
  int_enable();
  com1->write("x");
  serial_before_eoi = serial_seen;
  outportb(0x20, 0x20);
}

TEST_F(CpuTest, UnacknowledgedTimerHoldsBackSerialInterrupts) {
  com1 = pc_com_attach_memory(1);
  serial_seen = 0;
  dos_set_vector(0x0C, serial_handler);
  dos_set_vector(0x08, timer_writing_to_com1);
  // Three gates have to open for COM1's interrupt: received data in the enable register, OUT2
  // (0x08) in the modem control register, and bit 4 of the controller's mask.
  outportb(0x3F8 + 1, 0x01);
  outportb(0x3F8 + 4, 0x08);
  outportb(0x21, uint8_t(inportb(0x21) & ~0x10));
  EXPECT_TRUE(pc_timer_fire());
  EXPECT_EQ(serial_before_eoi, 0);
  EXPECT_EQ(serial_seen, 1);
}

std::atomic<int> idles{0};
void count_idle() { ++idles; }

TEST_F(CpuTest, IdleCallsTheInstalledHook) {
  idles = 0;
  pc_set_idle_hook(count_idle);
  pc_idle();
  pc_idle();
  EXPECT_EQ(idles, 2);
  pc_set_idle_hook(nullptr);
  pc_idle();  // returns on its own
  EXPECT_EQ(idles, 2);
}

struct BiosCase {
  const char* legend;
  uint8_t params;
  uint32_t baud;
  uint8_t data_bits, parity, stop_bits;
};

TEST_F(CpuTest, BiosSerialInitProgramsTheLineFromTheParameterByte) {
  // From the top, the byte holds three bits of speed, two of parity, one of stop bits and two of
  // data bits. 0x1A is 000 11 0 10: 110 baud, even, one stop bit, 7 data bits. 0x4F is 010 01 1
  // 11: 300 baud, odd, two stop bits, 8 data bits.
  const BiosCase cases[] = {
      {"9600 8N1 (0xE3)", 0xE3, 9600, 8, 0, 1},
      {"110 7E1", 0x1A, 110, 7, 2, 1},
      {"300 8O2", 0x4F, 300, 8, 1, 2},
      {"parity 10 is none", 0xF3, 9600, 8, 0, 1},
  };
  PcMemLine* line = pc_com_attach_memory(2);
  for (const BiosCase& c : cases) {
    SCOPED_TRACE(c.legend);
    // The BIOS call counts ports from 0, so 1 here is the COM2 attached above as 2, and 4 below is
    // past the last port.
    const uint16_t status = bios_serial_init(1, c.params);
    EXPECT_EQ(status >> 8, 0x60) << "transmitter empty, nothing received";
    const PcLineSettings s = line->settings();
    EXPECT_EQ(s.baud, c.baud);
    EXPECT_EQ(s.data_bits, c.data_bits);
    EXPECT_EQ(s.parity, c.parity);
    EXPECT_EQ(s.stop_bits, c.stop_bits);
  }
  EXPECT_EQ(bios_serial_init(4, 0xE3), 0xFFFF);
}

}  // namespace
