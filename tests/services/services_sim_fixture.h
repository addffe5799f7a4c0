// The library over the simulated sensor on an in-memory COM port, run on
// the test's thread one timer tick at a time.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/edition.h"
#include "sensor/library.h"
#include "tests/startup/sim_link.h"
#include "tests/support/memory_line_library.h"

namespace services_sim {

inline constexpr int16_t kInitTicks = 90;

inline fd::sim::Config warm_sensor() {
  fd::sim::Config c;
  c.edition = fd::kEdition;
  c.start_state = fd::sim::StartState::Warm;
  c.start_unix = kSimStartUnix;
  c.warm_fix_delay_s = 0;
  c.jitter_m = 0;
  return c;
}

class ServicesSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc_reset();
    link = std::make_unique<SimLink>(warm_sensor());
    gps_sleep();
    ASSERT_EQ(gps_open(), 0);
    ASSERT_GE(gps_comm_open(2), 0);
    fdtest::previous_tick = dos_get_vector(0x08);
    dos_set_vector(0x08, fdtest::tick_handler);
    ASSERT_EQ(gps_wake(), 0);
  }
  void TearDown() override {
    dos_set_vector(0x08, fdtest::previous_tick);
    gps_sleep();
    gps_comm_close();
    link.reset();
    pc_reset();
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) link->step();
  }
  // The data of every packet `id` the sensor received, in order.
  std::vector<fd::sim::Bytes> received(uint8_t id) {
    std::vector<fd::sim::Bytes> out;
    for (const fd::sim::Packet& p : link->received())
      if (p.id == id) out.push_back(p.data);
    return out;
  }
  std::unique_ptr<SimLink> link;
};

}  // namespace services_sim
