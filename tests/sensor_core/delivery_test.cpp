// Delivery: which records of an item a packet reaches and in what order.
#include <string>
#include <vector>

#include "sensor/items.h"
#include "sensor/records.h"
#include "tests/sensor_core/fake_comm.h"

namespace {

// Records the order in which callbacks ran, by the requests' user tags.
std::string journal;
void note(int16_t status, void*, int16_t, DataRequest* r) {
  journal += static_cast<const char*>(r->user);
  journal += status == 0 ? "" : "!";
  journal += ' ';
}

struct Request {
  DataRequest r{};
  uint8_t result[260]{};
  Request(int16_t item, const char* tag, bool with_result = true) {
    r.item = item;
    r.user = const_cast<char*>(tag);
    r.callback = note;
    r.result = with_result ? result : nullptr;
  }
};

// A super-packet request: sends sub-id `sub_id` alone, awaits `reply_length`
// bytes.
struct SuperQuery : Request {
  SuperPacketRequest super{};
  SuperQuery(uint8_t sub_id, int16_t reply_length) : Request(ITEM_SUPER_REQUEST, "super") {
    super.send_length = 1;
    super.reply_length = reply_length;
    super.data[0] = sub_id;
    r.params = &super;
  }
};

std::vector<uint8_t> gps_time_packet(int16_t week) {
  return frame(0x41, {0x47, 0, 0, 0, static_cast<uint8_t>(week >> 8), static_cast<uint8_t>(week), 0, 0, 0, 0});
}

class DeliveryTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    journal.clear();
  }
};

TEST_F(DeliveryTest, StandingRecordThenHooksThenTheOldestOneShot) {
  Request first(ITEM_QUERY_GPS_TIME, "q1"), second(ITEM_QUERY_GPS_TIME, "q2");
  ASSERT_EQ(gps_query_async(&first.r, nullptr), 0);
  ASSERT_EQ(gps_query_async(&second.r, nullptr), 0);
  Request hook(ITEM_HOOK_POSITION_LLA, "hook");
  ASSERT_EQ(gps_hook(&hook.r, nullptr), 0);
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
  EXPECT_EQ(+reinterpret_cast<GpsTimeRecord*>(first.result)->week, 1000);
  EXPECT_EQ(+reinterpret_cast<GpsTimeRecord*>(second.result)->week, 1001);
}

TEST_F(DeliveryTest, LengthMustMatchTheRecord) {
  Request hook(ITEM_HOOK_POSITION_LLA, "hook");
  ASSERT_EQ(gps_hook(&hook.r, nullptr), 0);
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

TEST_F(DeliveryTest, HookWithoutResultIsToldSoForEveryPacket) {
  if constexpr (fd::kEdition106) GTEST_SKIP() << "hooks need a result in this edition";
  static int16_t seen_length;
  Request hook(ITEM_HOOK_VELOCITY, "v", false);
  hook.r.callback = [](int16_t status, void* result, int16_t length, DataRequest* r) {
    seen_length = length;
    EXPECT_EQ(result, nullptr);
    note(status, result, length, r);
  };
  ASSERT_EQ(gps_hook(&hook.r, nullptr), 0);
  feed(frame(0x56, std::vector<uint8_t>(20, 0)));
  feed(frame(0x56, std::vector<uint8_t>(20, 0)));
  EXPECT_EQ(journal, "v! v! ");
  EXPECT_EQ(seen_length, 0);
  EXPECT_EQ(hook.r.status, GPS_ERR_NULL_RESULT);
}

TEST_F(DeliveryTest, ExtendedFixTakesOnlyItsSubIdAndTheSuperRequestTheRest) {
  if constexpr (fd::kEdition106) GTEST_SKIP() << "no extended fix or super packets in this edition";
  Request fix_hook(ITEM_HOOK_FIX_EXTENDED, "fix");
  ASSERT_EQ(gps_hook(&fix_hook.r, nullptr), 0);
  SuperQuery query(0xAB, 56);
  ASSERT_EQ(gps_command(&query.r, nullptr), 0);
  EXPECT_EQ(fake_comm::take_sent(), (std::vector<uint8_t>{0x10, 0x8E, 0xAB, 0x10, 0x03}));

  std::vector<uint8_t> other(56, 0);
  other[0] = 0xAB;
  feed(frame(0x8F, other));
  EXPECT_EQ(journal, "super ");
  EXPECT_EQ(query.result[0], 0xAB);
  ExtendedFixRecord copy{};
  EXPECT_EQ(latest(ITEM_FIX_EXTENDED, copy), GPS_ERR_NO_DATA);

  std::vector<uint8_t> fix(56, 0);
  fix[0] = 0x20;
  feed(frame(0x8F, fix));
  EXPECT_EQ(journal, "super fix ");
  EXPECT_EQ(latest(ITEM_FIX_EXTENDED, copy), 0);
  // The 64-byte sub-id 0x20 packets of some receivers match neither.
  feed(frame(0x8F, std::vector<uint8_t>(64, 0x20)));
  EXPECT_EQ(journal, "super fix ");
}

TEST_F(DeliveryTest, NotMineLeavesTheRecordQueuedForTheNextPacket) {
  if constexpr (fd::kEdition106) GTEST_SKIP() << "no super packets in this edition";
  SuperQuery query(0x41, 3);
  query.r.status = 77;
  ASSERT_EQ(gps_command(&query.r, nullptr), 0);
  feed(frame(0x8F, {0x42, 0, 0}));
  EXPECT_EQ(journal, "");
  EXPECT_EQ(query.r.status, 77);
  EXPECT_EQ(gps_cancel(&query.r), &query.r);
  ASSERT_EQ(gps_command(&query.r, nullptr), 0);
  feed(frame(0x8F, {0x41, 5, 6}));
  EXPECT_EQ(journal, "super ");
  EXPECT_EQ(gps_cancel(&query.r), nullptr);
}

TEST_F(DeliveryTest, RawPacketRequestsPickTheirOwnIds) {
  RawPacketBlock a{}, b{};
  a.header = {0x1F, 0x45, 0, 10};
  b.header = {0x26, 0x4B, 0, 3};
  Request ra(ITEM_RAW_PACKET, "a"), rb(ITEM_RAW_PACKET, "b");
  ra.r.params = &a;
  rb.r.params = &b;
  ASSERT_EQ(gps_command(&ra.r, nullptr), 0);
  ASSERT_EQ(gps_command(&rb.r, nullptr), 0);
  feed(frame(0x4B, {1, 2, 3}));
  EXPECT_EQ(journal, "b ");
  feed(frame(0x45, std::vector<uint8_t>(10, 7)));
  EXPECT_EQ(journal, "b a ");
  EXPECT_EQ(ra.result[6], 7);
  EXPECT_EQ(ra.result[1], 0x45);
}

TEST_F(DeliveryTest, CallbackMayResubmitItsOneShotRecord) {
  static int answers;
  answers = 0;
  Request q(ITEM_QUERY_GPS_TIME, "q");
  q.r.callback = [](int16_t, void*, int16_t, DataRequest* r) {
    if (++answers < 3) { EXPECT_EQ(gps_query_async(r, nullptr), 0); }
  };
  ASSERT_EQ(gps_query_async(&q.r, nullptr), 0);
  for (int i = 0; i < 4; ++i) feed(gps_time_packet(static_cast<int16_t>(i)));
  EXPECT_EQ(answers, 3);
}

TEST_F(DeliveryTest, CancelRemovesOnlyQueuedRecords) {
  Request q(ITEM_QUERY_GPS_TIME, "q");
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
  ASSERT_EQ(gps_hook(&hook.r, nullptr), 0);
  feed(frame(0x84, std::vector<uint8_t>(36, 0)));
  EXPECT_EQ(journal, "h ");
}

}  // namespace
