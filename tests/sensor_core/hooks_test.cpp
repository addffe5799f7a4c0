// The ready-made notification hooks and their callbacks.
#include <cstring>
#include <vector>

#include "sensor/hooks.h"
#include "sensor/records.h"
#include "tests/sensor_core/fake_comm.h"

namespace {

class HooksTest : public CoreTest {};

TEST_F(HooksTest, PositionAndVelocityCountTheirPackets) {
  // The counters start away from zero to show that registering a hook clears them.
  uint16_t positions = 7, velocities = 9;
  ASSERT_EQ(gps_hook_position(&positions), 0);
  ASSERT_EQ(gps_hook_velocity(&velocities), 0);
  EXPECT_EQ(positions, 0);
  EXPECT_EQ(velocities, 0);
  feed(frame(0x84, std::vector<uint8_t>(36, 0)));
  feed(frame(0x84, std::vector<uint8_t>(36, 0)));
  feed(frame(0x56, std::vector<uint8_t>(20, 0)));
  EXPECT_EQ(positions, 2);
  EXPECT_EQ(velocities, 1);

  uint16_t other = 5;
  // A second registration is refused before it touches its counter, which is why other keeps its
  // 5.
  EXPECT_EQ(gps_hook_position(&other), -1);
  EXPECT_EQ(other, 5);
  feed(frame(0x84, std::vector<uint8_t>(36, 0)));
  EXPECT_EQ(positions, 3) << "the first registration still works";
}

TEST_F(HooksTest, FailedRegistrationCannotBeRepeated) {
  gps_sleep();
  uint16_t counter = 0;
  EXPECT_EQ(gps_hook_velocity(&counter), GPS_ERR_ASLEEP);
  ASSERT_EQ(gps_wake(), 0);
  // The attempt made while asleep has used up the one registration, so this call fails with -1
  // although the library is now awake.
  EXPECT_EQ(gps_hook_velocity(&counter), -1);
}

TEST_F(HooksTest, CountEventCountsWhatTheEditionCounts) {
  uint16_t counter = 0;
  DataRequest r{};
  r.user = &counter;
  gps_count_event(GPS_OK, nullptr, 0, &r);
  gps_count_event(GPS_ERR_NULL_RESULT, nullptr, 0, &r);
  gps_count_event(GPS_ERR_RECEIVE, nullptr, 0, &r);
  EXPECT_EQ(counter, fd::kEdition106 ? 1 : 2);
  // Starting at the largest 16-bit value, one more event has to give 0 and not stick at 0xFFFF.
  counter = 0xFFFF;
  gps_count_event(GPS_OK, nullptr, 0, &r);
  EXPECT_EQ(counter, 0) << "wraps at 16 bits";
}

TEST_F(HooksTest, MarkSvSetsTheBitOfTheSv) {
  uint32_t mask = 0;
  DataRequest r{};
  r.user = &mask;
  // SV n owns bit n - 1, so SV 5 gives 0x10 and SV 32 the top bit. SVs 0 and 33 have no bit in the
  // mask, and an error status leaves it clear even for a valid SV.
  const struct {
    uint8_t sv;
    GpsStatus status;
    uint32_t expected;
  } cases[] = {{5, GPS_OK, 1u << 4}, {1, GPS_OK, 1u},    {32, GPS_OK, 1u << 31},
               {0, GPS_OK, 0},       {33, GPS_OK, 0},    {5, GPS_ERR_RECEIVE, 0}};
  for (const auto& c : cases) {
    mask = 0;
    uint8_t record[39] = {c.sv};
    gps_mark_sv(c.status, record, 39, &r);
    EXPECT_EQ(mask, c.expected) << int(c.sv);
  }
}

TEST_F(HooksTest, EphemerisStatusIsStoredUnlessHeld) {
  uint8_t new_data = 0, hold = 0, overrun = 0;
  // Entries are indexed by the SV number itself, without subtracting one. The 32 entries cover
  // indexes 0 to 31, so an entry for SV 32 would lie past the end of the table.
  uint8_t table[GPS_EPHEMERIS_TABLE_HEAD + GPS_EPHEMERIS_ENTRY * 32];
  // The fill value makes every byte that the callback did not write recognizable.
  std::memset(table, 0xEE, sizeof table);
  EphemerisWatch watch{&new_data, &hold, &overrun, table};
  DataRequest r{};
  r.user = &watch;
  EphemerisStatusRecord status{};
  status.sv = 7;
  gps_store_ephemeris(GPS_OK, &status, 16, &r);
  EXPECT_EQ(new_data, 1);
  EXPECT_EQ(overrun, 0);
  const uint8_t* entry = table + GPS_EPHEMERIS_TABLE_HEAD + GPS_EPHEMERIS_ENTRY * 7;
  EXPECT_EQ(entry[0], 0);
  EXPECT_EQ(entry[1], 0);
  EXPECT_EQ(entry[2], 7);
  EXPECT_EQ(table[0], 0xEE) << "the head block is not touched";

  new_data = 0;
  // While hold is set a new status is dropped: overrun reports the loss, new_data stays clear and
  // the entry of SV 8 keeps its fill.
  hold = 1;
  status.sv = 8;
  gps_store_ephemeris(GPS_OK, &status, 16, &r);
  EXPECT_EQ(overrun, 1);
  EXPECT_EQ(new_data, 0);
  EXPECT_EQ(table[GPS_EPHEMERIS_TABLE_HEAD + GPS_EPHEMERIS_ENTRY * 8 + 2], 0xEE);

  hold = 0;
  overrun = 0;
  status.sv = 32;
  gps_store_ephemeris(GPS_OK, &status, 16, &r);
  EXPECT_EQ(overrun, 1) << "only SVs 1..31 have entries";
  overrun = 0;
  // A failed delivery is no overrun, so the flag stays clear even though SV 32 raised it just
  // before.
  gps_store_ephemeris(GPS_ERR_RECEIVE, &status, 16, &r);
  EXPECT_EQ(overrun, 0);
}

}  // namespace
