// The 0x44 satellite selection that edition 1.08 translates to 0x6D: only
// its own length is translated.
#include <vector>

#include "sensor/records.h"
#include "tests/sensor_core/fake_comm.h"

namespace {

class FramingTest : public CoreTest {};

TEST_F(FramingTest, Selection4OfAnotherLengthReachesNoItem) {
  feed(frame(0x44, std::vector<uint8_t>(20, 1)));
  EXPECT_EQ(gps_packet_count(), 1u);
  SatelliteSelectionRecord selection{};
  EXPECT_EQ(latest(ITEM_SAT_SELECTION, selection), GPS_ERR_NO_DATA);
}

}  // namespace
