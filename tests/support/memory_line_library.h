// The whole library stack on COM2 over an in-memory line, with the start-up's
// timer handler on interrupt 8; the test fires the timer by hand.
#pragma once

#include <gtest/gtest.h>

#include "drivers/comm.h"
#include "platform/pc/line.h"
#include "platform/pc/pc.h"
#include "sensor/library.h"

namespace fdtest {

// The start-up's timer handler: the previous handler first (it sends the
// EOI), then interrupts on, then the tick work.
inline pc_vector previous_tick = nullptr;
inline void tick_handler() {
  pc_chain(previous_tick);
  int_enable();
  gps_timer_tick();
}

// A reset machine with the library opened on COM2 over an in-memory line,
// the timer handler installed and the library awake; `line` is the far end.
// Use under ASSERT_NO_FATAL_FAILURE.
inline void library_up_on_memory_line(PcMemLine*& line) {
  pc_reset();
  line = pc_com_attach_memory(2);
  ASSERT_NE(line, nullptr);
  gps_sleep();
  ASSERT_EQ(gps_open(), 0);
  ASSERT_GE(gps_comm_open(2), 0);
  previous_tick = dos_get_vector(0x08);
  dos_set_vector(0x08, tick_handler);
  ASSERT_EQ(gps_wake(), 0);
}

// Undoes library_up_on_memory_line.
inline void library_down_on_memory_line() {
  dos_set_vector(0x08, previous_tick);
  gps_sleep();
  gps_comm_close();
  pc_reset();
}

}  // namespace fdtest
