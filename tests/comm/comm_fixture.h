// A machine with the sensor's port (COM2) on an in-memory line and the
// start-up's timer handler installed: previous handler first (it sends the
// EOI), then interrupts on, then the tick work.
#pragma once

#include "drivers/comm.h"
#include "tests/comm/standin_receiver.h"
#include "tests/platform/pc_testing.h"

namespace commtest {

inline pc_vector previous_timer = nullptr;
inline void timer_handler() {
  pc_chain(previous_timer);
  int_enable();
  gps_timer_tick();
}

class CommTest : public pctest::PcTest {
 protected:
  void SetUp() override {
    PcTest::SetUp();
    standin::reset();
    line = pc_com_attach_memory(2);
    previous_timer = dos_get_vector(0x08);
    dos_set_vector(0x08, timer_handler);
  }
  void TearDown() override {
    dos_set_vector(0x08, previous_timer);
    gps_comm_close();
    PcTest::TearDown();
  }
  standin::Receiver& rx() { return standin::receiver(); }
  PcMemLine* line = nullptr;
};

}  // namespace commtest
