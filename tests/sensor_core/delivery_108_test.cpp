// Delivery of what only edition 1.08 has: hooks without a result, the
// extended fix and super-packet replies.
#include <vector>

#include "sensor/items.h"
#include "sensor/records.h"
#include "tests/sensor_core/delivery_fixture.h"

namespace {

using namespace delivery_fixture;

// A super-packet request: sends sub-id `sub_id` alone, awaits `reply_length`
// bytes.
struct SuperQuery : Request {
  // The record's params points into this same object, so a SuperQuery must stay where it was built
  // for as long as it is queued.
  SuperPacketRequest super{};
  SuperQuery(uint8_t sub_id, int16_t reply_length) : Request(ITEM_SUPER_REQUEST, "super") {
    // The length counts the sub-id byte alone; for 0xAB the frame sent is 10 8E AB 10 03.
    super.send_length = 1;
    super.reply_length = reply_length;
    super.data[0] = sub_id;
    r.params = &super;
  }
};

TEST_F(DeliveryTest, HookWithoutResultIsToldSoForEveryPacket) {
  // A lambda without captures is needed to convert to the plain callback pointer, so the length
  // gets out through a static.
  static int16_t seen_length;
  Request hook(ITEM_HOOK_VELOCITY, "v", false);
  hook.r.callback = [](GpsStatus status, void* result, int16_t length, DataRequest* r) {
    seen_length = length;
    EXPECT_EQ(result, nullptr);
    note(status, result, length, r);
  };
  ASSERT_EQ(gps_hook(&hook.r, nullptr), 0);
  feed(frame(0x56, std::vector<uint8_t>(20, 0)));
  feed(frame(0x56, std::vector<uint8_t>(20, 0)));
  // The second entry shows that the hook stays queued although each delivery reports an error.
  EXPECT_EQ(journal, "v! v! ");
  EXPECT_EQ(seen_length, 0);
  EXPECT_EQ(hook.r.status, GPS_ERR_NULL_RESULT);
}

TEST_F(DeliveryTest, ExtendedFixTakesOnlyItsSubIdAndTheSuperRequestTheRest) {
  Request fix_hook(ITEM_HOOK_FIX_EXTENDED, "fix");
  ASSERT_EQ(gps_hook(&fix_hook.r, nullptr), 0);
  SuperQuery query(0xAB, 56);
  ASSERT_EQ(gps_command(&query.r, nullptr), 0);
  EXPECT_EQ(fake_comm::take_sent(), (std::vector<uint8_t>{0x10, 0x8E, 0xAB, 0x10, 0x03}));

  std::vector<uint8_t> other(56, 0);
  // Same packet id and length as an extended fix, so only the sub-id can keep it from the hook and
  // from the latest copy.
  other[0] = 0xAB;
  feed(frame(0x8F, other));
  EXPECT_EQ(journal, "super ");
  EXPECT_EQ(query.result[0], 0xAB);
  ExtendedFixRecord copy{};
  EXPECT_EQ(latest(ITEM_FIX_EXTENDED, copy), GPS_ERR_NO_DATA);

  std::vector<uint8_t> fix(56, 0);
  fix[0] = 0x20;
  // The super request was a one-shot and is already served, so this packet runs the hook alone.
  feed(frame(0x8F, fix));
  EXPECT_EQ(journal, "super fix ");
  EXPECT_EQ(latest(ITEM_FIX_EXTENDED, copy), 0);
  // The 64-byte sub-id 0x20 packets of some receivers match neither.
  feed(frame(0x8F, std::vector<uint8_t>(64, 0x20)));
  EXPECT_EQ(journal, "super fix ");
}

TEST_F(DeliveryTest, NotMineLeavesTheRecordQueuedForTheNextPacket) {
  SuperQuery query(0x41, 3);
  // An arbitrary marker: finding it again after the wrong sub-id shows that the record's status
  // was not written.
  query.r.status = static_cast<GpsStatus>(77);
  ASSERT_EQ(gps_command(&query.r, nullptr), 0);
  feed(frame(0x8F, {0x42, 0, 0}));
  EXPECT_EQ(journal, "");
  EXPECT_EQ(query.r.status, 77);
  // Getting the record back from the cancel proves it was still queued. It is then submitted again
  // to receive the matching sub-id.
  EXPECT_EQ(gps_cancel(&query.r), &query.r);
  ASSERT_EQ(gps_command(&query.r, nullptr), 0);
  feed(frame(0x8F, {0x41, 5, 6}));
  EXPECT_EQ(journal, "super ");
  // Null this time, because the answer took the one-shot off the queue.
  EXPECT_EQ(gps_cancel(&query.r), nullptr);
}

}  // namespace
