// An in-process stand-in for the comm link (drivers/comm.h) under the library
// core: sent bytes are collected, waits run on a hand-driven tick, critical
// sections are one recursive lock (as the foreground lock excludes the tick
// work).
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/sensor_frames.h"

namespace fake_comm {
// Forgets sent bytes and settings.
void reset();
// Bytes sent since the last reset / take.
std::vector<uint8_t> take_sent();
// Refuse every byte after `accepted` more bytes (-1: accept all).
void set_send_room(int accepted);
void set_unavailable(bool unavailable);
bool dtr();
// Runs once per tick while gps_wait_for waits (the tick work of the test);
// after it the wait timer counts down by one. Null: only the count down.
void set_tick_work(std::function<void()> work);
int ticks_waited();
}  // namespace fake_comm

// Test helpers shared by the core tests.
using fdtest::frame;
using fdtest::feed;

#include <gtest/gtest.h>

#include "sensor/hooks.h"
#include "sensor/library.h"

// A library freshly opened and awake over the fake link.
class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_comm::reset();
    gps_sleep();
    ASSERT_EQ(gps_open(), 0);
    gps_hooks_reset_for_test();
    ASSERT_EQ(gps_wake(), 0);
  }
  void TearDown() override { gps_sleep(); }
};

// The latest copy of `item` into `record` (gps_get_data).
template <typename T>
int16_t latest(int16_t item, T& record, void* params = nullptr) {
  DataRequest r{};
  r.item = item;
  r.params = params;
  r.result = &record;
  return gps_get_data(&r);
}

// The bytes of receiver capture `name` (tests/data/captures); empty when it
// cannot be read.
inline std::vector<uint8_t> load_capture(const std::string& name) {
  std::ifstream in(std::string(FIXDESK_SOURCE_DIR "/tests/data/captures/") + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bytes of a record as a vector (for comparisons with packet data).
template <typename T>
std::vector<uint8_t> bytes_of(const T& value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  return std::vector<uint8_t>(p, p + sizeof(T));
}
