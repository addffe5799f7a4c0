// Latest-data slots: deferred commits, readers pinning the copy they began
// with, bad slot numbers; and the same seen through position packets.
#include <cstring>
#include <vector>

#include "sensor/records.h"
#include "sensor/slots.h"
#include "sensor/wire.h"
#include "tests/sensor_core/fake_comm.h"

namespace {

// Exercises the two-half slots: a writer fills the half that readers do not see, and a commit
// flips the halves at once or, while a reader is inside, stays pending until the last one ends.
// publish and read_value are the complete write and read the tests build on. A test that has to
// hold a reader calls gps_slot_read_begin itself and pairs it with gps_slot_read_end. The last
// tests drive the same slots through position packets and a reopen.
class SlotTest : public CoreTest {
 protected:
  // Writes one byte as the whole record of `slot` and commits it.
  static void publish(int16_t slot, uint8_t value) {
    uint8_t* half = gps_slot_write_buffer(slot);
    ASSERT_NE(half, nullptr);
    half[0] = value;
    gps_slot_commit(slot);
  }
  static int read_value(int16_t slot) {
    const uint8_t* half = gps_slot_read_begin(slot);
    // A stored byte reads as 0 to 255, so -1 can only mean that nothing was published.
    if (!half) return -1;
    const int v = half[0];
    gps_slot_read_end(slot);
    return v;
  }
};

TEST_F(SlotTest, CommitWithoutReaderFlipsAndWithReaderWaitsForItsEnd) {
  EXPECT_EQ(read_value(1), -1) << "empty before the first commit";
  EXPECT_EQ(gps_slot_state(1)->write_first.load(), 1);
  publish(1, 11);
  EXPECT_EQ(gps_slot_state(1)->write_first.load(), 0);
  EXPECT_EQ(read_value(1), 11);

  const uint8_t* pinned = gps_slot_read_begin(1);
  ASSERT_NE(pinned, nullptr);
  publish(1, 22);
  EXPECT_EQ(gps_slot_state(1)->commit_pending.load(), 1);
  EXPECT_EQ(gps_slot_state(1)->write_first.load(), 0) << "no flip under a reader";
  publish(1, 33);  // overwrites the unpublished 22
  EXPECT_EQ(pinned[0], 11);
  gps_slot_read_end(1);
  EXPECT_EQ(gps_slot_state(1)->commit_pending.load(), 0);
  EXPECT_EQ(read_value(1), 33);
}

TEST_F(SlotTest, TwoReadersDeferUntilTheLastLeaves) {
  publish(2, 1);
  const uint8_t* a = gps_slot_read_begin(2);
  const uint8_t* b = gps_slot_read_begin(2);
  ASSERT_EQ(a, b);
  publish(2, 2);
  // One reader is still inside, so the flip has to wait for the second end.
  gps_slot_read_end(2);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(gps_slot_state(2)->commit_pending.load(), 1);
  gps_slot_read_end(2);
  EXPECT_EQ(read_value(2), 2);
}

TEST_F(SlotTest, NewWriteAbandonsAnUnpublishedCopy) {
  publish(3, 1);
  const uint8_t* pinned = gps_slot_read_begin(3);
  publish(3, 2);
  ASSERT_EQ(gps_slot_state(3)->commit_pending.load(), 1);
  // Asking for the write half withdraws the pending commit, so the reader's end below publishes
  // neither 2 nor 99.
  uint8_t* half = gps_slot_write_buffer(3);  // a decode begins and fails
  half[0] = 99;
  EXPECT_EQ(gps_slot_state(3)->commit_pending.load(), 0);
  EXPECT_EQ(pinned[0], 1);
  gps_slot_read_end(3);
  EXPECT_EQ(read_value(3), 1) << "the failed decode is never published";
}

TEST_F(SlotTest, BadSlotNumbersAreRefused) {
  for (int16_t slot : {int16_t{0}, int16_t{-1}, GPS_SLOT_COUNT, int16_t{1000}}) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(gps_slot_write_buffer(slot), nullptr);
    EXPECT_EQ(gps_slot_commit(slot), 1);
    EXPECT_EQ(gps_slot_read_begin(slot), nullptr);
    gps_slot_read_end(slot);
  }
  // The count has to stay at 0 instead of dropping to -1, and the next commit must still flip at
  // once.
  gps_slot_read_end(5);  // an end without a begin pins nothing
  EXPECT_EQ(gps_slot_state(5)->readers.load(), 0);
  publish(5, 7);
  EXPECT_EQ(read_value(5), 7);
}

TEST_F(SlotTest, ReaderOfAPositionSeesTheCopyItBeganWith) {
  auto position = [](double latitude) {
    std::vector<uint8_t> d(36, 0);
    gps_order8(d.data(), &latitude);
    return frame(0x84, d);
  };
  feed(position(0.1));
  const int16_t slot = ITEM_POSITION_LLA;
  const auto* pinned = reinterpret_cast<const PositionRecord*>(gps_slot_read_begin(slot));
  ASSERT_NE(pinned, nullptr);
  // Both packets commit under the reader, and the second overwrites the pending copy of the first,
  // so 0.2 is never read.
  feed(position(0.2));
  feed(position(0.3));
  EXPECT_EQ(+pinned->latitude, 0.1);
  gps_slot_read_end(slot);
  PositionRecord copy{};
  ASSERT_EQ(latest(ITEM_POSITION_LLA, copy), 0);
  EXPECT_EQ(+copy.latitude, 0.3);
}

TEST_F(SlotTest, OpenEmptiesEverySlot) {
  publish(4, 1);
  gps_sleep();
  ASSERT_EQ(gps_open(), 0);
  // Slot 4 held 1 before the sleep and reopen, so an empty read shows that it was cleared.
  EXPECT_EQ(read_value(4), -1);
}

}  // namespace
