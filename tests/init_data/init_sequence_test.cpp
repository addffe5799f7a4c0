// The sensor initialization sequence against the simulated sensor: which
// packets go out in which order, with which content, and what the stored
// record looks like afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/startup/startup.h"
#include "drivers/comm.h"
#include "platform/edition.h"
#include "platform/pc/pc.h"
#include "sensor/codecs.h"
#include "sensor/init_data.h"
#include "sensor/library.h"
#include "sim/wire.h"
#include "tests/startup/sim_link.h"

namespace {

using fd::sim::Packet;
using Ids = std::vector<uint8_t>;

fd::sim::Config sim_config(fd::sim::StartState state) {
  fd::sim::Config c;
  c.edition = fd::kEdition;
  c.start_state = state;
  c.start_unix = kSimStartUnix;
  return c;
}

// The wire-order page body the simulated sensor holds for a complete almanac.
struct PageSource {
  PageSource() : sensor(sim_config(fd::sim::StartState::Warm)) {}
  fd::sim::Bytes body(uint8_t type, uint8_t sv) const {
    const fd::sim::Bytes* b = sensor.pages().get(type, sv);
    EXPECT_NE(b, nullptr) << int(type) << "/" << int(sv);
    return b ? *b : fd::sim::Bytes{};
  }
  fd::sim::Sensor sensor;
};

// A stored page place as the program keeps it: bodies in host order
// (edition 1.06 keeps the wire order), operation byte 0 until loaded.
void store_page(uint8_t* slot, uint8_t type, uint8_t sv, const fd::sim::Bytes& wire_body) {
  slot[0] = 0;
  slot[1] = type;
  slot[2] = sv;
  slot[3] = static_cast<uint8_t>(wire_body.size());
  std::memcpy(slot + 4, wire_body.data(), wire_body.size());
  if constexpr (!fd::kEdition106) page_order_for(type)(slot + 4);
}

// Health, almanac of SV 1 and 3 (mask 5), ionosphere, UTC and a position.
GpsInitData full_record(const PageSource& src) {
  GpsInitData init{};
  store_page(init.health_page, PAGE_HEALTH, 0, src.body(PAGE_HEALTH, 0));
  store_page(init.almanac_pages[0], PAGE_ALMANAC, 1, src.body(PAGE_ALMANAC, 1));
  store_page(init.almanac_pages[2], PAGE_ALMANAC, 3, src.body(PAGE_ALMANAC, 3));
  store_page(init.ionosphere_page, PAGE_IONOSPHERE, 0, src.body(PAGE_IONOSPHERE, 0));
  store_page(init.utc_page, PAGE_UTC, 0, src.body(PAGE_UTC, 0));
  init.almanac_mask = 5;
  init.health_valid = init.ionosphere_valid = init.utc_valid = 1;
  init.last_latitude = 0.5f;
  init.last_longitude = -1.25f;
  init.last_altitude = 321.5f;
  init.position_valid = 1;
  return init;
}

constexpr GpsTimeRecord kTime = {123456.5f, 2317, 0.0f};

// What goes out before the stored data: four bare requests, the I/O options
// (and in edition 1.06 the health query).
Ids opening() {
  Ids ids = {0x1F, 0x1F, 0x26, 0x24, 0x35};
  if (fd::kEdition106) ids.push_back(0x26);
  return ids;
}
Ids operator+(Ids a, const Ids& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Machine status query (and the health query that follows the page loads in 1.08).
const Ids kMachine = {0x26};
const Ids kHealth108 = fd::kEdition106 ? Ids{} : Ids{0x26};

class InitSequenceTest : public ::testing::Test {
 protected:
  void start(fd::sim::Config config) {
    pc_reset();
    link = std::make_unique<SimLink>(std::move(config));
    gps_sleep();
    ASSERT_EQ(gps_open(), 0);
    gps_comm_open(2);
    hookTimerTick();
    ASSERT_EQ(gps_wake(), 0);
  }
  void TearDown() override {
    unhookTimerTick();
    gps_sleep();
    gps_comm_close();
    link.reset();
    pc_reset();
  }
  std::unique_ptr<SimLink> link;
};

TEST_F(InitSequenceTest, NoInitDataNoTime) {
  start(sim_config(fd::sim::StartState::Cold));
  EXPECT_EQ(gps_init_sensor(nullptr, nullptr, kInitTimeoutTicks), 0);
  EXPECT_EQ(link->received_ids(), opening());
  for (const Packet& p : link->received()) {
    const fd::sim::Bytes want = p.id == 0x35 ? fd::sim::Bytes{0x12, 0x02, 0x03, 0x00} : fd::sim::Bytes{};
    EXPECT_EQ(p.data, want) << int(p.id);
  }
}

TEST_F(InitSequenceTest, TimeOnly) {
  start(sim_config(fd::sim::StartState::Cold));
  EXPECT_EQ(gps_init_sensor(nullptr, &kTime, kInitTimeoutTicks), 0);
  EXPECT_EQ(link->received_ids(), opening() + Ids{0x2E});
  const Packet last = link->received().back();
  ASSERT_EQ(last.data.size(), 6u);
  fd::sim::Reader r(last.data);
  EXPECT_EQ(r.f32(0), kTime.time_of_week);
  EXPECT_EQ(r.i16(4), kTime.week);
}

TEST_F(InitSequenceTest, IncompleteAlmanacLoadsPagesInOrder) {
  PageSource src;
  GpsInitData init = full_record(src);
  const GpsInitData before = init;
  start(sim_config(fd::sim::StartState::Cold));
  EXPECT_EQ(gps_init_sensor(&init, &kTime, kInitTimeoutTicks), 0);
  const Ids pages = {0x38, 0x38, 0x38, 0x38, 0x38};
  EXPECT_EQ(link->received_ids(), opening() + kMachine + pages + kHealth108 + Ids({0x32, 0x2E}));

  // Health, SV 1, SV 3, ionosphere, UTC; each whole, in wire order.
  struct Want {
    uint8_t type, sv;
  };
  const Want order[] = {{PAGE_HEALTH, 0}, {PAGE_ALMANAC, 1}, {PAGE_ALMANAC, 3}, {PAGE_IONOSPHERE, 0}, {PAGE_UTC, 0}};
  std::vector<Packet> loads;
  for (const Packet& p : link->received()) {
    if (p.id == 0x38) loads.push_back(p);
  }
  ASSERT_EQ(loads.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const fd::sim::Bytes body = src.body(order[i].type, order[i].sv);
    ASSERT_EQ(loads[i].data.size(), 4 + body.size());
    EXPECT_EQ(loads[i].data[0], PAGE_OP_PAGE);
    EXPECT_EQ(loads[i].data[1], order[i].type);
    if (order[i].type == PAGE_ALMANAC) {
      EXPECT_EQ(loads[i].data[2], order[i].sv);
    }
    EXPECT_EQ(fd::sim::Bytes(loads[i].data.begin() + 4, loads[i].data.end()), body);
  }

  // Stored pages: operation byte 2, everything else as before.
  GpsInitData expect = before;
  for (uint8_t* slot : {expect.health_page, expect.almanac_pages[0], expect.almanac_pages[2],
                        expect.ionosphere_page, expect.utc_page}) {
    slot[0] = PAGE_OP_PAGE;
  }
  EXPECT_EQ(std::memcmp(&init, &expect, sizeof init), 0);

  // The position went out in wire order.
  const std::vector<Packet> all = link->received();
  const Packet& position = all[all.size() - 2];
  ASSERT_EQ(position.data.size(), 12u);
  fd::sim::Reader r(position.data);
  EXPECT_EQ(r.f32(0), 0.5f);
  EXPECT_EQ(r.f32(4), -1.25f);
  EXPECT_EQ(r.f32(8), 321.5f);
}

TEST_F(InitSequenceTest, CompleteAlmanacLoadsNoPage) {
  PageSource src;
  GpsInitData init = full_record(src);
  start(sim_config(fd::sim::StartState::Warm));
  EXPECT_EQ(gps_init_sensor(&init, nullptr, kInitTimeoutTicks), 0);
  link->step();  // the position is sent without waiting for an answer
  EXPECT_EQ(link->received_ids(), opening() + kMachine + kHealth108 + Ids{0x32});
  EXPECT_EQ(init.health_page[0], 0);  // nothing loaded, nothing marked
}

TEST_F(InitSequenceTest, SensorDoingFixesGetsNeitherPositionNorTime) {
  PageSource src;
  GpsInitData init = full_record(src);
  fd::sim::Config c = sim_config(fd::sim::StartState::Warm);
  c.fix_delay_s = 0;
  c.warm_fix_delay_s = 0;
  start(c);
  link->step();  // the sensor finds its fix
  EXPECT_EQ(gps_init_sensor(&init, &kTime, kInitTimeoutTicks), 0);
  link->step();
  EXPECT_EQ(link->received_ids(), fd::kEdition106 ? opening() : opening() + kMachine + kHealth108);
}

TEST_F(InitSequenceTest, MissingAnswerEndsTheSequence) {
  PageSource src;
  GpsInitData init = full_record(src);
  fd::sim::Config c = sim_config(fd::sim::StartState::Cold);
  c.faults.no_answer = {0x35};
  start(c);
  EXPECT_EQ(gps_init_sensor(&init, &kTime, kInitTimeoutTicks), GPS_ERR_TIMEOUT);
  EXPECT_EQ(link->received_ids(), (Ids{0x1F, 0x1F, 0x26, 0x24, 0x35}));
}

TEST_F(InitSequenceTest, RefusedPageEndsThePageLoads) {
  PageSource src;
  GpsInitData init = full_record(src);
  init.almanac_pages[2][2] = 40;  // SV number outside 1..32
  start(sim_config(fd::sim::StartState::Cold));
  EXPECT_EQ(gps_init_sensor(&init, &kTime, kInitTimeoutTicks), GPS_ERR_INVALID_ITEM);
  EXPECT_EQ(link->received_ids(), opening() + kMachine + Ids({0x38, 0x38}));
}

TEST_F(InitSequenceTest, AsleepSendsNothing) {
  start(sim_config(fd::sim::StartState::Cold));
  gps_sleep();
  EXPECT_EQ(gps_init_sensor(nullptr, &kTime, kInitTimeoutTicks), GPS_ERR_ASLEEP);
  link->step();
  EXPECT_TRUE(link->received_ids().empty());
}

}  // namespace
