// A simulated sensor on a hand-advanced clock, and a request helper.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "sim/sensor.h"
#include "tests/sim/decode.h"

namespace simtest {

inline constexpr int64_t kStartUnix = 1714564800;  // 2024-05-01 12:00:00 UTC
inline constexpr int kStartWeek = 2312;

inline fd::sim::Config test_config(fd::sim::StartState s = fd::sim::StartState::Warm) {
  fd::sim::Config c;
  c.start_unix = kStartUnix;
  c.start_state = s;
  c.fix_delay_s = 20;
  c.warm_fix_delay_s = 3;
  c.almanac_time_s = 60;
  return c;
}

class SimTest : public ::testing::Test {
 protected:
  void start(const fd::sim::Config& c) { s = std::make_unique<fd::sim::Sensor>(c); }
  // Sends one request in a window free of unsolicited packets (they go out
  // on whole and half seconds) and returns what came back within 100 ms.
  std::vector<Frame> ask(uint8_t id, const Bytes& data = {}) {
    s->advance_to((s->now_ms() / 1000 + 1) * 1000 + 100);
    s->take_output();
    s->receive(frame(id, data));
    s->advance(100);
    return unframe(s->take_output());
  }
  // Everything sent from now for `ms` milliseconds.
  std::vector<Frame> run_for(int64_t ms) {
    s->take_output();
    s->advance(ms);
    return unframe(s->take_output());
  }
  std::unique_ptr<fd::sim::Sensor> s;
};

}  // namespace simtest
