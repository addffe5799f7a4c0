// The decoders of what only edition 1.08 has: the 0x6D selection of
// varying length, the extended fix and the per-SV raw measurement slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "codec_test_util.h"
#include "sensor/codecs.h"
#include "sensor/records.h"
#include "sensor/slots.h"

using namespace codec_test;

namespace {

class Decoders : public LibraryTest {};

TEST_F(Decoders, LongerSelectionPacketFillsOnlyTheRecord) {
  // Eight bytes longer than the 32-byte record, so a write past its end hits the 0xEE filling.
  std::array<uint8_t, 40> record;
  record.fill(0xEE);
  const Delivery d = deliver(ITEM_QUERY_SAT_SELECTION, 0x6D, Bytes(27, 0x11), record.data());
  // The length reported is that of the record, not the 27 bytes received. Byte 26 is the last from
  // the packet, 27 to 31 are zeroed and 32 is untouched.
  EXPECT_EQ(d.produced, 32);
  EXPECT_EQ(record[26], 0x11);
  EXPECT_EQ(record[27], 0);
  EXPECT_EQ(record[32], 0xEE);
}

TEST_F(Decoders, StandingSelectionCopyCarriesNoOlderPacket) {
  // Both halves of the slot hold a full packet before the short one comes.
  for (int i = 0; i < 2; ++i) gps_deliver(ITEM_SAT_SELECTION, 0x6D, Bytes(32, 0xEE).data(), 32);
  Bytes shorter(20, 0x11);
  gps_deliver(ITEM_SAT_SELECTION, 0x6D, shorter.data(), 20);
  SatelliteSelectionRecord32 sel;
  // A third value beside 0xEE and 0x11: a byte that gps_get_data did not write would show as 0xAA.
  std::memset(&sel, 0xAA, sizeof sel);
  DataRequest r{};
  r.item = ITEM_SAT_SELECTION;
  r.result = &sel;
  ASSERT_EQ(gps_get_data(&r), 0);
  const Bytes got = bytes_of(&sel, sizeof sel);
  EXPECT_EQ(got[0], 0x11);
  // 0xEE here would be left from an older packet.
  EXPECT_TRUE(std::all_of(got.begin() + 20, got.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(Decoders, ExtendedFixTakesOnlySubId0x20) {
  Bytes other = pattern(56);
  other[0] = 0xAB;
  std::array<uint8_t, 56> record;
  record.fill(0xEE);
  const Delivery d = deliver(ITEM_HOOK_FIX_EXTENDED, 0x8F, other, record.data());
  EXPECT_EQ(d.calls, 0);
  // deliver() has taken the request off the queue again by now, so the next delivery does not meet
  // it.
  EXPECT_TRUE(d.still_queued);
  EXPECT_TRUE(std::all_of(record.begin(), record.end(), [](uint8_t b) { return b == 0xEE; }));

  // A super-packet request with that sub-id takes it.
  SuperPacketRequest block{};
  // One byte to send, the sub-id itself. The block goes along as `params`, which lets the reply be
  // matched by its first byte.
  block.send_length = 1;
  block.reply_length = 56;
  block.data[0] = 0xAB;
  const Delivery s = deliver(ITEM_SUPER_REQUEST, 0x8F, other, record.data(), &block);
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.produced, 56);
  // The super-packet request hands the bytes over as received, with no field swapped.
  EXPECT_EQ(bytes_of(record.data(), 56), other);
}

class RawMeasurementSlots : public LibraryTest {
 protected:
  static Bytes measurement(uint8_t sv, float level) {
    Bytes p = pattern(25);
    p[0] = sv;
    // Overwrites pattern bytes 5 to 8 in wire order, where the record has its signal level.
    put_float(p, 5, level);
    return p;
  }
  static int16_t latest(uint8_t sv, RawMeasurementRecord* out) {
    DataRequest r{};
    r.item = ITEM_RAW_MEASUREMENT;
    // Points to this function's own parameter, which is enough because gps_get_data finishes
    // before the return.
    r.params = &sv;
    r.result = out;
    return gps_get_data(&r);
  }
};

TEST_F(RawMeasurementSlots, EachSvKeepsItsOwnSlot) {
  gps_deliver(ITEM_RAW_MEASUREMENT, 0x5A, measurement(3, 41.0f).data(), 25);
  gps_deliver(ITEM_RAW_MEASUREMENT, 0x5A, measurement(17, 37.5f).data(), 25);
  // The slot is the SV plus 7: SV 3 has slot 10 and SV 17 has slot 24. A read that was begun is
  // ended again.
  EXPECT_NE(gps_slot_read_begin(10), nullptr);
  gps_slot_read_end(10);
  EXPECT_NE(gps_slot_read_begin(24), nullptr);
  gps_slot_read_end(24);

  RawMeasurementRecord rec{};
  ASSERT_EQ(latest(3, &rec), 0);
  EXPECT_EQ(rec.sv, 3);
  EXPECT_EQ(float{rec.signal_level}, 41.0f);
  ASSERT_EQ(latest(17, &rec), 0);
  EXPECT_EQ(float{rec.signal_level}, 37.5f);
  EXPECT_EQ(latest(5, &rec), GPS_ERR_NO_DATA);
}

TEST_F(RawMeasurementSlots, SvOutsideOneTo32IsNotStored) {
  // Both neighbours of the valid range and the largest byte.
  for (uint8_t sv : {uint8_t{0}, uint8_t{33}, uint8_t{255}}) {
    SCOPED_TRACE(static_cast<int>(sv));
    gps_deliver(ITEM_RAW_MEASUREMENT, 0x5A, measurement(sv, 1.0f).data(), 25);
    EXPECT_EQ(gps_standing_record(ITEM_RAW_MEASUREMENT)->status, GPS_ERR_RECEIVE);
  }
  // SV 1 to 32 map to slots 8 to 39; none may have been filled by a refused SV.
  for (int16_t slot = 8; slot <= 39; ++slot) EXPECT_EQ(gps_slot_read_begin(slot), nullptr) << slot;
}

}  // namespace
