// Service routines over the whole library stack: the UART driver and comm
// link on an in-memory COM port, the timer interrupt fired by hand whenever
// a blocking wait idles.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "drivers/comm.h"
#include "platform/pc/line.h"
#include "platform/pc/pc.h"
#include "sensor/library.h"
#include "sensor/services.h"
#include "tests/support/memory_line_library.h"
#include "tests/support/sensor_frames.h"

namespace {

using Bytes = std::vector<uint8_t>;

using fdtest::frame;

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
    far_end = FarEnd{};
    ASSERT_NO_FATAL_FAILURE(fdtest::library_up_on_memory_line(far_end.line));
    pc_set_idle_hook([] { far_end.step(); });
  }
  void TearDown() override {
    pc_set_idle_hook(nullptr);
    fdtest::library_down_on_memory_line();
  }
};

TEST_F(ServicesLineTest, AlmanacCheckGivesUpAfter36Ticks) {
  EXPECT_EQ(gps_sensor_almanac_ok(), 0);
  EXPECT_EQ(far_end.received, frame(0x26, {}));
  EXPECT_GE(far_end.ticks, GPS_SERVICE_TIMEOUT);
  EXPECT_LE(far_end.ticks, GPS_SERVICE_TIMEOUT + 1);
}

TEST_F(ServicesLineTest, AlmanacCheckAnswered) {
  far_end.request = frame(0x26, {});
  far_end.answer = frame(0x4B, {0x00, 0x00, 0x10});  // the 0x10 goes out doubled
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
  far_end.request = frame(0x38, {1, 2, 5});
  far_end.answer = frame(0x58, page);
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
  far_end.request = frame(0x38, {1, 3, 0});
  far_end.answer = frame(0x58, page);
  for (int i = 0; i < 5 && !done; ++i) far_end.step();
  EXPECT_EQ(done, 1);
  EXPECT_EQ(slot[1], 3);
}

}  // namespace
