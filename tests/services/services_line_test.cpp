// Service routines over the whole library stack: the UART driver and comm
// link on an in-memory COM port, the timer interrupt fired by hand whenever
// a blocking wait idles.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "drivers/comm.h"
#include "platform/line.h"
#include "platform/pc.h"
#include "sensor/library.h"
#include "sensor/services.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes framed(uint8_t id, const Bytes& data) {
  Bytes out{0x10, id};
  for (uint8_t b : data) {
    if (b == 0x10) out.push_back(0x10);
    out.push_back(b);
  }
  out.insert(out.end(), {0x10, 0x03});
  return out;
}

pc_vector previous_tick = nullptr;
void tick_handler() {
  pc_chain(previous_tick);
  int_enable();
  gps_timer_tick();
}

// The far end: once the expected request has arrived it sends the answer.
struct FarEnd {
  PcMemLine* line = nullptr;
  Bytes request, answer, received;
  bool answered = false;
  int ticks = 0;

  void step() {
    uint8_t buffer[256];
    for (size_t n; (n = line->read(buffer, sizeof buffer)) > 0;) received.insert(received.end(), buffer, buffer + n);
    if (!answered && !answer.empty() && received == request) {
      line->write(answer.data(), answer.size());
      answered = true;
    }
    if (pc_timer_fire()) ++ticks;
  }
};
FarEnd far_end;

class ServicesLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc_reset();
    far_end = FarEnd{};
    far_end.line = pc_com_attach_memory(2);
    ASSERT_NE(far_end.line, nullptr);
    gps_sleep();
    ASSERT_EQ(gps_open(), 0);
    ASSERT_GE(gps_comm_open(2), 0);
    previous_tick = dos_get_vector(0x08);
    dos_set_vector(0x08, tick_handler);
    ASSERT_EQ(gps_wake(), 0);
    pc_set_idle_hook([] { far_end.step(); });
  }
  void TearDown() override {
    pc_set_idle_hook(nullptr);
    dos_set_vector(0x08, previous_tick);
    gps_sleep();
    gps_comm_close();
    pc_reset();
  }
};

TEST_F(ServicesLineTest, AlmanacCheckGivesUpAfter36Ticks) {
  EXPECT_EQ(gps_sensor_almanac_ok(), 0);
  EXPECT_EQ(far_end.received, framed(0x26, {}));
  EXPECT_GE(far_end.ticks, GPS_SERVICE_TIMEOUT);
  EXPECT_LE(far_end.ticks, GPS_SERVICE_TIMEOUT + 1);
}

TEST_F(ServicesLineTest, AlmanacCheckAnswered) {
  far_end.request = framed(0x26, {});
  far_end.answer = framed(0x4B, {0x00, 0x00, 0x10});  // the 0x10 goes out doubled
  EXPECT_EQ(gps_sensor_almanac_ok(), 1);
  EXPECT_LT(far_end.ticks, 5);
}

TEST_F(ServicesLineTest, AlmanacPageReadThroughTheLine) {
  Bytes page(70, 0);
  page[0] = 2;
  page[1] = 2;
  page[2] = 5;
  page[3] = 66;
  page[4] = 0x10;  // a DLE inside the body
  far_end.request = framed(0x38, {1, 2, 5});
  far_end.answer = framed(0x58, page);
  uint8_t slot[70] = {};
  ASSERT_EQ(gps_read_almanac_page(5, slot), 0);
  EXPECT_EQ(slot[2], 5);
  EXPECT_EQ(slot[4], 0x10);
}

TEST_F(ServicesLineTest, AsyncHealthPageFlagsDoneAtATick) {
  uint8_t slot[70] = {};
  uint8_t done = 9;
  DataRequest request{};
  ASSERT_EQ(gps_request_health_page(slot, &request, &done), &request);
  EXPECT_EQ(done, 0);
  Bytes page(41, 0);
  page[0] = 2;
  page[1] = 3;
  page[3] = 37;
  far_end.request = framed(0x38, {1, 3, 0});
  far_end.answer = framed(0x58, page);
  for (int i = 0; i < 5 && !done; ++i) far_end.step();
  EXPECT_EQ(done, 1);
  EXPECT_EQ(slot[1], 3);
}

}  // namespace
