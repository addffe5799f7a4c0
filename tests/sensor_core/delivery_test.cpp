// Delivery: which records of an item a packet reaches and in what order.
#include <string>
#include <vector>

#include "sensor/items.h"
#include "sensor/records.h"
#include "tests/sensor_core/delivery_fixture.h"

namespace {

using namespace delivery_fixture;

// Builds the 10 data bytes of a time answer, high byte first. The leading 0x47000000 is the float
// 32768.0 for the time of week, and the week follows in bytes 4 and 5: 1000 becomes 0x03, 0xE8.
std::vector<uint8_t> gps_time_packet(int16_t week) {
  return frame(0x41, {0x47, 0, 0, 0, static_cast<uint8_t>(week >> 8), static_cast<uint8_t>(week), 0, 0, 0, 0});
}

TEST_F(DeliveryTest, StandingRecordThenHooksThenTheOldestOneShot) {
  Request first(ITEM_QUERY_GPS_TIME, "q1"), second(ITEM_QUERY_GPS_TIME, "q2");
  ASSERT_EQ(gps_query_async(&first.r, nullptr), 0);
  ASSERT_EQ(gps_query_async(&second.r, nullptr), 0);
  // This hook waits for another item, so its tag must never turn up among the time answers.
  Request hook(ITEM_HOOK_POSITION_LLA, "hook");
  ASSERT_EQ(gps_hook(&hook.r, nullptr), 0);
  // Each packet serves one one-shot, the oldest, and then the time hook, which stays for the next
  // packet. Edition 1.06 is checked without a time hook.
  if constexpr (!fd::kEdition106) {
    Request time_hook(ITEM_HOOK_GPS_TIME, "h78");
    ASSERT_EQ(gps_hook(&time_hook.r, nullptr), 0);
    feed(gps_time_packet(1000));
    EXPECT_EQ(journal, "q1 h78 ");
    feed(gps_time_packet(1001));
    EXPECT_EQ(journal, "q1 h78 q2 h78 ");
  } else {
    feed(gps_time_packet(1000));
    EXPECT_EQ(journal, "q1 ");
    feed(gps_time_packet(1001));
    EXPECT_EQ(journal, "q1 q2 ");
  }
  // The standing record kept the newest time for the latest copy.
  GpsTimeRecord copy{};
  ASSERT_EQ(latest(ITEM_GPS_TIME, copy), 0);
  EXPECT_EQ(+copy.week, 1001);
  // The second packet left the first answer alone: each one-shot keeps the packet that completed
  // it.
  EXPECT_EQ(+reinterpret_cast<GpsTimeRecord*>(first.result)->week, 1000);
  EXPECT_EQ(+reinterpret_cast<GpsTimeRecord*>(second.result)->week, 1001);
}

TEST_F(DeliveryTest, LengthMustMatchTheRecord) {
  Request hook(ITEM_HOOK_POSITION_LLA, "hook");
  ASSERT_EQ(gps_hook(&hook.r, nullptr), 0);
  // One byte short of the 36 expected. Neither the hook nor the standing record takes it, so the
  // latest copy still has no data.
  feed(frame(0x84, std::vector<uint8_t>(35, 0)));
  EXPECT_EQ(journal, "");
  PositionRecord position{};
  EXPECT_EQ(latest(ITEM_POSITION_LLA, position), GPS_ERR_NO_DATA);
  feed(frame(0x84, std::vector<uint8_t>(36, 0)));
  EXPECT_EQ(journal, "hook ");
  EXPECT_EQ(latest(ITEM_POSITION_LLA, position), 0);
}

TEST_F(DeliveryTest, HealthAndMachineStatusShareTheirRequestButNotTheirAnswer) {
  Request machine(ITEM_QUERY_MACHINE_STATUS, "66"), health(ITEM_QUERY_HEALTH, "65");
  ASSERT_EQ(gps_query_async(&machine.r, nullptr), 0);
  ASSERT_EQ(gps_query_async(&health.r, nullptr), 0);
  // Both queries send the same 0x26 frame, so only the id of the reply can tell them apart: 0x4B
  // for machine status, 0x46 for health.
  EXPECT_EQ(fake_comm::take_sent(), (std::vector<uint8_t>{0x10, 0x26, 0x10, 0x03, 0x10, 0x26, 0x10, 0x03}));
  feed(frame(0x4B, {1, 8, 3}));
  EXPECT_EQ(journal, "66 ");
  ReceiverHealthRecord copy{};
  EXPECT_EQ(latest(ITEM_HEALTH, copy), GPS_ERR_NO_DATA);
  feed(frame(0x46, {9, 2}));
  EXPECT_EQ(journal, "66 65 ");
  EXPECT_EQ(latest(ITEM_HEALTH, copy), 0);
  EXPECT_EQ(copy.status, 9);
  EXPECT_EQ(health.result[0], 9);
}

TEST_F(DeliveryTest, RawPacketRequestsPickTheirOwnIds) {
  RawPacketBlock a{}, b{};
  // The second value is the reply id to wait for and the last one the reply length: 0x45 with 10
  // bytes here, 0x4B with 3 below.
  a.header = {0x1F, 0x45, 0, 10};
  b.header = {0x26, 0x4B, 0, 3};
  Request ra(ITEM_RAW_PACKET, "a"), rb(ITEM_RAW_PACKET, "b");
  ra.r.params = &a;
  rb.r.params = &b;
  ASSERT_EQ(gps_command(&ra.r, nullptr), 0);
  ASSERT_EQ(gps_command(&rb.r, nullptr), 0);
  // The replies arrive in the reverse order of the requests, so matching by age would give the
  // wrong tag.
  feed(frame(0x4B, {1, 2, 3}));
  EXPECT_EQ(journal, "b ");
  feed(frame(0x45, std::vector<uint8_t>(10, 7)));
  EXPECT_EQ(journal, "b a ");
  // The result begins with the header, whose byte 1 is the reply id; byte 6 already belongs to the
  // data.
  EXPECT_EQ(ra.result[6], 7);
  EXPECT_EQ(ra.result[1], 0x45);
}

TEST_F(DeliveryTest, CallbackMayResubmitItsOneShotRecord) {
  static int answers;
  // The static outlives one run of the test, so it is cleared for repeated runs in the same
  // process.
  answers = 0;
  Request q(ITEM_QUERY_GPS_TIME, "q");
  q.r.callback = [](GpsStatus, void*, int16_t, DataRequest* r) {
    // Answers 1 and 2 submit the record again and answer 3 does not, so the fourth packet finds
    // nothing. The record has to leave the queue before its callback runs, or that removal would
    // undo the new submission.
    if (++answers < 3) { EXPECT_EQ(gps_query_async(r, nullptr), 0); }
  };
  ASSERT_EQ(gps_query_async(&q.r, nullptr), 0);
  for (int i = 0; i < 4; ++i) feed(gps_time_packet(static_cast<int16_t>(i)));
  EXPECT_EQ(answers, 3);
}

TEST_F(DeliveryTest, CancelRemovesOnlyQueuedRecords) {
  Request q(ITEM_QUERY_GPS_TIME, "q");
  // Cancel returns the record when it was queued and null otherwise, as here before any submission
  // and again after the first cancel.
  EXPECT_EQ(gps_cancel(&q.r), nullptr);
  ASSERT_EQ(gps_query_async(&q.r, nullptr), 0);
  EXPECT_EQ(gps_cancel(&q.r), &q.r);
  EXPECT_EQ(gps_cancel(&q.r), nullptr);
  feed(gps_time_packet(1));
  EXPECT_EQ(journal, "");
}

TEST_F(DeliveryTest, SubmittingAQueuedRecordAgainKeepsItQueuedOnce) {
  Request hook(ITEM_HOOK_POSITION_LLA, "h");
  ASSERT_EQ(gps_hook(&hook.r, nullptr), 0);
  // The repeat is accepted with 0, yet one packet runs the callback once.
  ASSERT_EQ(gps_hook(&hook.r, nullptr), 0);
  feed(frame(0x84, std::vector<uint8_t>(36, 0)));
  EXPECT_EQ(journal, "h ");
}

}  // namespace
