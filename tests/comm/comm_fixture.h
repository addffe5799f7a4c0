// A machine with the sensor's port (COM2) on an in-memory line and the
// start-up's timer handler installed: previous handler first (it sends the
// EOI), then interrupts on, then the tick work.
#pragma once

#include "drivers/comm.h"
#include "tests/comm/standin_receiver.h"
#include "tests/platform/pc_testing.h"
#include "tests/support/memory_line_library.h"

namespace commtest {

// Bytes the receiver took so far, as the foreground sees them: only inside
// a critical section.
inline size_t taken_so_far() {
  const uint16_t f = gps_critical_enter();
  const size_t n = standin::receiver().taken.size();
  gps_critical_leave(f);
  return n;
}

class CommTest : public pctest::PcTest {
 protected:
  void SetUp() override {
    PcTest::SetUp();
    gps_comm_reset();
    standin::reset();
    line = pc_com_attach_memory(2);
    fdtest::previous_tick = dos_get_vector(0x08);
    dos_set_vector(0x08, fdtest::tick_handler);
  }
  void TearDown() override {
    dos_set_vector(0x08, fdtest::previous_tick);
    gps_comm_close();
    PcTest::TearDown();
  }
  standin::Receiver& rx() { return standin::receiver(); }
  PcMemLine* line = nullptr;
};

}  // namespace commtest
