// The simulated sensor wired to an in-memory COM port, run on the test's own
// thread: whenever the program idles (a blocking wait), the sensor takes
// what the program sent, moves on by one timer tick and answers, and the
// timer interrupt fires once.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/line.h"
#include "sim/sensor.h"

class SimLink {
 public:
  explicit SimLink(fd::sim::Config config, int com = 2);
  ~SimLink();
  SimLink(const SimLink&) = delete;
  SimLink& operator=(const SimLink&) = delete;

  fd::sim::Sensor& sensor() { return sensor_; }
  // The packets the sensor received, in order.
  std::vector<fd::sim::Packet> received();
  std::vector<uint8_t> received_ids();
  // One tick of both sides (also usable by hand).
  void step();

 private:
  static void on_idle();
  PcMemLine* line_;
  fd::sim::Sensor sensor_;
};

// A fixed start time for reproducible runs (2024-06-01 12:00:00 UTC).
inline constexpr int64_t kSimStartUnix = 1717243200;
