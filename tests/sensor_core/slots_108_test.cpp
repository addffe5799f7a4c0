// The per-SV raw measurement slots of edition 1.08.
#include <vector>

#include "sensor/records.h"
#include "sensor/slots.h"
#include "tests/sensor_core/fake_comm.h"

namespace {

// Feeds raw measurement packets numbered 0, 33 and 40 and checks that no slot from 7 up turns
// valid.
class SlotTest : public CoreTest {};

TEST_F(SlotTest, RawMeasurementOfAnSvOutside1To32IsNotStored) {
  std::vector<uint8_t> raw(25, 0);
  for (uint8_t sv : {0, 33, 40}) {
    raw[0] = sv;
    feed(frame(0x5A, raw));
  }
  for (int16_t slot = 7; slot < GPS_SLOT_COUNT; ++slot) {
    // Packets 0x41 and 0x8F feed these two, not an SV.
    if (slot == 40 || slot == 41) continue;
    EXPECT_FALSE(gps_slot_state(slot)->valid.load()) << slot;
  }
}

}  // namespace
