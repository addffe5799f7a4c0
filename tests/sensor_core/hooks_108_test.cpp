// The notification hooks that only edition 1.08 has: almanac pages and
// ephemeris status.
#include <vector>

#include "sensor/hooks.h"
#include "sensor/records.h"
#include "tests/sensor_core/fake_comm.h"

namespace {

// Registers the ready-made hooks for almanac, ephemeris status and raw data, feeds matching
// packets and checks the caller's variables that the hook callbacks write to.
class HooksTest : public CoreTest {};

TEST_F(HooksTest, AlmanacPagesMarkTheirSvs) {
  // Starts with bits set to show that registering clears the mask.
  uint32_t mask = 0xFFFF;
  ASSERT_EQ(gps_hook_almanac(&mask), 0);
  EXPECT_EQ(mask, 0u);
  std::vector<uint8_t> page(39, 0);
  page[0] = 5;
  feed(frame(0x40, page));
  // SV 0 has no bit and must leave the mask as SV 5 set it, with bit 4 alone.
  page[0] = 0;
  feed(frame(0x40, page));
  EXPECT_EQ(mask, 1u << 4);
}

TEST_F(HooksTest, EphemerisHookTakesStatusPackets) {
  uint8_t new_data = 0, hold = 0, overrun = 0;
  uint8_t table[GPS_EPHEMERIS_TABLE_HEAD + GPS_EPHEMERIS_ENTRY * 32] = {};
  EphemerisWatch watch{&new_data, &hold, &overrun, table};
  ASSERT_EQ(gps_hook_ephemeris(&watch), 0);
  std::vector<uint8_t> packet(16, 0);
  packet[0] = 3;
  packet[5] = 0x42;
  feed(frame(0x5B, packet));
  EXPECT_EQ(new_data, 1);
  // Entries are indexed by the SV itself. Entry 3 starts with two extra bytes before the stored
  // packet, so packet byte 5 is at offset 7.
  EXPECT_EQ(table[GPS_EPHEMERIS_TABLE_HEAD + GPS_EPHEMERIS_ENTRY * 3 + 2 + 5], 0x42);
  uint32_t raw_mask = 0;
  ASSERT_EQ(gps_hook_raw_data(&raw_mask), 0);
  std::vector<uint8_t> raw(25, 0);
  raw[0] = 9;
  feed(frame(0x5A, raw));
  EXPECT_EQ(raw_mask, 1u << 8);
}

}  // namespace
