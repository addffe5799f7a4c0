// Receiver configuration reads that only edition 1.08 has: answers the
// setting cannot carry, and no answers at all.
#include <array>
#include <cstring>

#include "sensor/services.h"
#include "tests/services/service_test_util.h"

namespace {

using namespace service_test;

// The answer carries five shorts that have to fit the single bytes of the filter setting. Cut to a
// byte, 256, -1 and 0x0102 would pass as 0, 255 and 2, so the read has to refuse them.
TEST_F(ServicesTest, GetConfigRefusesAFilterAnswerTheSettingCannotCarry) {
  struct Row {
    const char* legend;
    std::array<int16_t, 5> wide;
  };
  const Row rows[] = {
      {"first byte field 256", {256, 1, 1, 1, 1}},
      {"fourth byte field -1", {1, 1, 1, -1, 1}},
      {"last byte field 0x0102", {1, 1, 1, 1, 0x0102}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.legend);
    ReceiverConfig c;
    gps_default_config(&c);
    const FilterParametersBlock before = c.filter;
    Bytes operating(17), altitude(4);
    std::vector<Frame> asked;
    answer_from({{0x2C, {0x4C, operating}},
                 {0x75, {0x76, {0}}},
                 {0x71, {0x72, filter_answer(row.wide)}},
                 {0x73, {0x74, altitude}}},
                &asked);
    EXPECT_EQ(gps_get_config(&c), GPS_ERR_RECEIVE);
    // The bad filter answer does not stop the altitude query that follows it.
    EXPECT_EQ(asked.size(), 4u);
    EXPECT_EQ(std::memcmp(&c.filter, &before, sizeof before), 0) << "filter part left as it was";
    // The handler holds a pointer to asked, which ends with this pass.
    fake_comm::set_tick_work(nullptr);
  }
}

TEST_F(ServicesTest, GetConfigWithoutAnswersLeavesTheAskedValues) {
  ReceiverConfig c;
  gps_default_config(&c);
  EXPECT_EQ(gps_get_config(&c), GPS_ERR_TIMEOUT);
  // The block keeps the values sent as the question, 0 and -1.0, and not the defaults set above.
  EXPECT_EQ(+c.operating.b0, 0);
  EXPECT_EQ(+c.operating.f1, -1.0f);
  EXPECT_EQ(+c.operating.f13, -1.0f);
  EXPECT_EQ(fake_comm::ticks_waited(), 4 * GPS_SERVICE_TIMEOUT);
}

}  // namespace
