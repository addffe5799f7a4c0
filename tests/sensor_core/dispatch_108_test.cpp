// Dispatch of what only edition 1.08 has: empty rows inside the call
// ranges and the per-SV raw measurement copies.
#include <vector>

#include "sensor/items.h"
#include "sensor/records.h"
#include "sensor/slots.h"
#include "tests/sensor_core/fake_comm.h"

namespace {

// Checks that item numbers without a row are refused and that raw measurements are kept apart by
// SV. Packets are fed in first, then the copies are read back through a request whose parameter
// names the SV.
class DispatchTest : public CoreTest {};

TEST_F(DispatchTest, EmptyRowInsideACallRangeIsAnInvalidItem) {
  // These numbers pass the range check, which would answer GPS_ERR_INVALID_TYPE, and fail at the
  // empty row instead.
  for (int16_t item : {8, 20, 39}) {
    DataRequest r{};
    uint8_t buffer[64];
    r.item = item;
    r.result = buffer;
    EXPECT_EQ(gps_get_data(&r), GPS_ERR_INVALID_ITEM) << item;
  }
  DataRequest r{};
  r.item = 42;
  EXPECT_EQ(gps_dispatch(42, &r), GPS_ERR_INVALID_ITEM);
  EXPECT_EQ(gps_dispatch(0, &r), GPS_ERR_INVALID_ITEM);
  EXPECT_EQ(gps_dispatch(GPS_ITEM_LAST + 1, &r), GPS_ERR_INVALID_ITEM);
}

TEST_F(DispatchTest, RawMeasurementLatestCopyIsKeptPerSv) {
  auto packet = [](uint8_t sv) {
    std::vector<uint8_t> d(25, 0);
    d[0] = sv;
    d[1] = 0x3F;
    d[2] = 0x80;  // sample length 1.0
    return frame(0x5A, d);
  };
  feed(packet(3));
  feed(packet(17));
  // The slot is 7 plus the SV: 3 gives slot 10 and 17 gives slot 24.
  EXPECT_TRUE(gps_slot_state(10)->valid.load());
  EXPECT_TRUE(gps_slot_state(24)->valid.load());
  RawMeasurementRecord raw{};
  uint8_t sv = 3;
  DataRequest r{};
  r.item = ITEM_RAW_MEASUREMENT;
  r.params = &sv;
  r.result = &raw;
  EXPECT_EQ(gps_get_data(&r), 0);
  EXPECT_EQ(raw.sv, 3);
  EXPECT_EQ(+raw.sample_length, 1.0f);
  // SV 5 has had no packet and 33 is out of range; both read as no data, while a missing parameter
  // is an error of its own.
  sv = 5;
  EXPECT_EQ(gps_get_data(&r), GPS_ERR_NO_DATA);
  sv = 33;
  EXPECT_EQ(gps_get_data(&r), GPS_ERR_NO_DATA);
  r.params = nullptr;
  EXPECT_EQ(gps_get_data(&r), GPS_ERR_MORE_INFO);
  EXPECT_TRUE(fake_comm::take_sent().empty());
}

}  // namespace
