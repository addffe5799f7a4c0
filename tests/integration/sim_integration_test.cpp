// The sensor library against the fixdesk-sim program over a pseudo-terminal:
// the real comm link, UART emulation, timer thread and tick work on one
// side, the independent simulator process on the other.
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>

#include "platform/pc/line.h"
#include "platform/pc/pc.h"
#include "sensor/hooks.h"
#include "sensor/library.h"
#include "sensor/records.h"
#include "sensor/services.h"
#include "tests/integration/library_link.h"
#include "tests/integration/sim_process.h"

namespace {

using namespace integration;

constexpr double kDeg = M_PI / 180.0;

void expect_position(const PositionRecord& p) {
  EXPECT_NEAR(p.latitude, kSimLatDeg * kDeg, 0.001 * kDeg);
  EXPECT_NEAR(p.longitude, kSimLonDeg * kDeg, 0.001 * kDeg);
  EXPECT_NEAR(p.altitude, kSimAltM, 50.0);
}

void expect_week_and_tow(int week, double tow) {
  EXPECT_EQ(week, kSimWeek);
  // The simulated clock runs from the start time on: a test lasts seconds.
  EXPECT_GE(tow, kSimTowAtStart - 1.0);
  EXPECT_LE(tow, kSimTowAtStart + 60.0);
}

std::vector<std::string> with(std::vector<std::string> more) {
  std::vector<std::string> args = fast_warm_start_args();
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

class SimIntegrationTest : public ::testing::Test {
 protected:
  explicit SimIntegrationTest(const std::vector<std::string>& extra = {}) : sim_(with(extra)) {}
  void SetUp() override {
    ASSERT_TRUE(sim_.ok()) << "fixdesk-sim printed no path";
    gps_hooks_reset_for_test();
    ASSERT_EQ(library_up(sim_.path().c_str()), 0) << pc_com_open_error(kComPort);
  }
  void TearDown() override { finish(); }
  // Both sides down; afterwards the simulator's transcript is complete.
  void finish() {
    if (finished_) return;
    finished_ = true;
    EXPECT_EQ(library_down(), 0);
    EXPECT_EQ(sim_.stop(), 0) << "the simulator did not shut down cleanly";
  }
  SimProcess sim_;
  bool finished_ = false;
};

TEST_F(SimIntegrationTest, BlockingQueriesGetPlausibleAnswers) {
  GpsTimeRecord time{};
  ASSERT_EQ(query(ITEM_QUERY_GPS_TIME, nullptr, &time), 0);
  expect_week_and_tow(time.week, time.time_of_week);
  EXPECT_EQ(+time.utc_offset, 18.0f);

  SignalLevelsRecord levels{};
  ASSERT_EQ(query(ITEM_QUERY_SIGNAL_LEVELS, nullptr, &levels), 0);
  EXPECT_GE(levels.count, 6);
  EXPECT_LE(levels.count, 12);
  std::set<int> seen;
  for (int i = 0; i < levels.count && i < kMaxSignalLevels; ++i) {
    SCOPED_TRACE(i);
    const SignalLevelEntry& e = levels.entry[i];
    EXPECT_GE(e.sv, 1);
    EXPECT_LE(e.sv, 32);
    EXPECT_TRUE(seen.insert(e.sv).second) << "SV listed twice";
    EXPECT_GT(+e.level, 0.0f);
    EXPECT_LT(+e.level, 100.0f);
  }

  // The tracking status of a listed SV names that SV and a sky position.
  ASSERT_FALSE(seen.empty());
  uint8_t sv = static_cast<uint8_t>(*seen.begin());
  TrackingStatusRecord tracking{};
  ASSERT_EQ(query(ITEM_QUERY_TRACKING, &sv, &tracking), 0);
  EXPECT_EQ(tracking.sv, sv);
  EXPECT_GE(+tracking.elevation, 0.0f);
  EXPECT_LE(+tracking.elevation, static_cast<float>(M_PI / 2));

  MachineStatusRecord machine{};
  ASSERT_EQ(query(ITEM_QUERY_MACHINE_STATUS, nullptr, &machine), 0);
  EXPECT_EQ(machine.status_flags & kMachineAlmanacIncomplete, 0) << "warm start has an almanac";

  // A latest copy that is not there yet asks the sensor; the answer lands
  // in the slot.
  SoftwareVersionRecord version{};
  ASSERT_EQ(latest_copy(ITEM_SOFTWARE_VERSION, &version), 0);
  EXPECT_NE(version.bytes[0] | version.bytes[1] | version.bytes[2], 0);

  EXPECT_GT(gps_packet_count(), 5u);

  // The simulator read every request the library sent as what it was.
  finish();
  const std::string transcript = sim_.transcript();
  for (const char* rx : {" RX 21 ", " RX 27 ", " RX 3C ", " RX 26 ", " RX 1F "})
    EXPECT_NE(transcript.find(rx), std::string::npos) << rx << "missing in\n" << transcript;
}

TEST_F(SimIntegrationTest, SystemDataPagesComeBackWholeAndConsistent) {
  SystemDataPage request{}, health{}, almanac{};
  request.operation = PAGE_OP_REQUEST;
  request.page_type = PAGE_HEALTH;
  ASSERT_EQ(query(ITEM_QUERY_SYSTEM_DATA, &request, &health, 90), 0);
  EXPECT_EQ(health.operation, PAGE_OP_PAGE);
  EXPECT_EQ(health.page_type, PAGE_HEALTH);
  EXPECT_EQ(health.body_length, page_body_length(PAGE_HEALTH));

  // Every healthy SV's almanac page carries the health page's week and
  // reference byte (compared as stored, so the byte order does not matter).
  int healthy = 0;
  for (uint8_t sv = 1; sv <= 32; sv += 7) {
    SCOPED_TRACE(static_cast<int>(sv));
    request = SystemDataPage{};
    request.operation = PAGE_OP_REQUEST;
    request.page_type = PAGE_ALMANAC;
    request.sv = sv;
    ASSERT_EQ(query(ITEM_QUERY_SYSTEM_DATA, &request, &almanac, 90), 0);
    EXPECT_EQ(almanac.operation, PAGE_OP_PAGE);
    EXPECT_EQ(almanac.page_type, PAGE_ALMANAC);
    EXPECT_EQ(almanac.sv, sv);
    EXPECT_EQ(almanac.body_length, page_body_length(PAGE_ALMANAC));
    if (health.body.health.sv_health[sv - 1] != 0) continue;
    ++healthy;
    EXPECT_EQ(+almanac.body.almanac.week, +health.body.health.week);
    EXPECT_EQ(almanac.body.almanac.reference, health.body.health.reference);
  }
  EXPECT_GT(healthy, 0);
}

// The program sets the I/O options at every start (12 02 03 00); from then
// on the sensor stamps its fixes in UTC, which the services show as they are.
TEST_F(SimIntegrationTest, TimesOfFixAreGpsTimeLessTheUtcOffsetOnceTheIoOptionsAreSet) {
  ASSERT_EQ(gps_init_sensor(nullptr, nullptr, 90), 0);
  // The first position stamped after the options: one newer than the
  // latest copy when they were answered.
  PositionRecord before{}, after{};
  ASSERT_EQ(latest_copy(ITEM_POSITION_LLA, &before), 0);
  const auto deadline = std::chrono::steady_clock::now() + kDataDeadline;
  do {
    pc_idle();
    ASSERT_EQ(latest_copy(ITEM_POSITION_LLA, &after), 0);
  } while (after.time_of_fix == before.time_of_fix && std::chrono::steady_clock::now() < deadline);
  ASSERT_NE(+after.time_of_fix, +before.time_of_fix) << "no new position";

  GpsTimeRecord time{};
  ASSERT_EQ(query(ITEM_QUERY_GPS_TIME, nullptr, &time), 0);
  ASSERT_EQ(+time.utc_offset, 18.0f);
  const double utc = time.time_of_week - time.utc_offset;
  PositionDisplayRecord shown;
  ASSERT_EQ(gps_read_position_status(&shown, nullptr), 0);
  const TimeOfDay t = shown.time_of_fix;
  const double shown_s = t.day * 86400.0 + t.hours * 3600.0 + t.minutes * 60.0 + t.seconds;
  // Positions come once a second: the latest is at most about two old.
  EXPECT_NEAR(+shown.position.time_of_fix, utc - 1.0, 1.5);
  EXPECT_NEAR(shown_s, +shown.position.time_of_fix, 0.001) << "shown as stamped";
}

// What the tick work hands to the callbacks, read by the test under a lock.
struct Deliveries {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<PositionRecord> positions;
  int velocities = 0;
  int wrong_request = 0;  // a callback got another request's record
  ReceiverHealthRecord health{};
  MachineStatusRecord machine{};
  int health_calls = 0, machine_calls = 0;
};
Deliveries* deliveries = nullptr;

// Each request carries its own expected response id in `user`; a delivery
// to the wrong record shows up as a mismatch.
bool mine(DataRequest* r, uint8_t id) { return r->user == &deliveries && r->response_id == id; }

void on_position(GpsStatus status, void* result, int16_t, DataRequest* r) {
  std::lock_guard<std::mutex> g(deliveries->lock);
  if (!mine(r, 0x84) || status != 0) ++deliveries->wrong_request;
  else deliveries->positions.push_back(*static_cast<PositionRecord*>(result));
  deliveries->changed.notify_all();
}
void on_velocity(GpsStatus status, void*, int16_t, DataRequest* r) {
  std::lock_guard<std::mutex> g(deliveries->lock);
  if (!mine(r, 0x56) || status != 0) ++deliveries->wrong_request;
  else ++deliveries->velocities;
  deliveries->changed.notify_all();
}
// One-shot answers: the record (its own size) and the number of calls.
template <typename Record, Record Deliveries::*kept, int Deliveries::*count, uint8_t id>
void on_answer(GpsStatus status, void* result, int16_t length, DataRequest* r) {
  std::lock_guard<std::mutex> g(deliveries->lock);
  if (!mine(r, id) || status != 0 || length != sizeof(Record)) ++deliveries->wrong_request;
  else deliveries->*kept = *static_cast<Record*>(result);
  ++(deliveries->*count);
  deliveries->changed.notify_all();
}
constexpr GpsCallback on_health =
    on_answer<ReceiverHealthRecord, &Deliveries::health, &Deliveries::health_calls, 0x46>;
constexpr GpsCallback on_machine =
    on_answer<MachineStatusRecord, &Deliveries::machine, &Deliveries::machine_calls, 0x4B>;

DataRequest request_for(int16_t item, void* result, GpsCallback callback) {
  DataRequest r{};
  r.item = item;
  r.result = result;
  r.callback = callback;
  r.user = &deliveries;
  return r;
}

TEST_F(SimIntegrationTest, HooksAndSharedRequestsReachTheirOwnRecords) {
  Deliveries got;
  deliveries = &got;
  PositionRecord position_buffer{};
  VelocityRecord velocity_buffer{};
  ReceiverHealthRecord health_buffer{};
  MachineStatusRecord machine_buffer{};
  DataRequest position = request_for(ITEM_HOOK_POSITION_LLA, &position_buffer, on_position);
  DataRequest velocity = request_for(ITEM_HOOK_VELOCITY, &velocity_buffer, on_velocity);
  DataRequest* handle = nullptr;
  ASSERT_EQ(gps_hook(&position, &handle), 0);
  EXPECT_EQ(handle, &position);
  ASSERT_EQ(gps_hook(&velocity, &handle), 0);

  // Health (0x46) and machine status (0x4B) are both asked with 0x26: each
  // answer must reach its own record once.
  DataRequest health = request_for(ITEM_QUERY_HEALTH, &health_buffer, on_health);
  DataRequest machine = request_for(ITEM_QUERY_MACHINE_STATUS, &machine_buffer, on_machine);
  ASSERT_EQ(gps_query_async(&health, &handle), 0);
  ASSERT_EQ(gps_query_async(&machine, &handle), 0);

  {
    std::unique_lock<std::mutex> g(got.lock);
    const bool all = got.changed.wait_for(g, kDataDeadline, [&] {
      return got.positions.size() >= 2 && got.velocities >= 2 && got.health_calls && got.machine_calls;
    });
    EXPECT_TRUE(all) << got.positions.size() << " positions, " << got.velocities << " velocities, "
                     << got.health_calls << " health, " << got.machine_calls << " machine status";
  }
  EXPECT_EQ(gps_cancel(&position), &position);
  EXPECT_EQ(gps_cancel(&velocity), &velocity);
  EXPECT_EQ(gps_cancel(&health), nullptr) << "a delivered one-shot request stays queued";
  EXPECT_EQ(gps_cancel(&machine), nullptr);

  // The latest copy agrees with the hooks.
  PositionRecord latest{};
  ASSERT_EQ(latest_copy(ITEM_POSITION_LLA, &latest), 0);
  expect_position(latest);

  // Never call the library holding the lock the callbacks take.
  std::lock_guard<std::mutex> g(got.lock);
  EXPECT_EQ(got.wrong_request, 0);
  EXPECT_EQ(got.health_calls, 1);
  EXPECT_EQ(got.machine_calls, 1);
  EXPECT_EQ(got.health.status, 0) << "doing fixes";
  EXPECT_EQ(got.machine.status_flags & kMachineAlmanacIncomplete, 0);
  for (size_t i = 0; i < got.positions.size(); ++i) {
    SCOPED_TRACE(i);
    const PositionRecord& p = got.positions[i];
    expect_position(p);
    expect_week_and_tow(kSimWeek, p.time_of_fix);
    if (i > 0) {
      EXPECT_NEAR(p.time_of_fix - got.positions[i - 1].time_of_fix, 1.0f, 0.2f);
    }
  }
  deliveries = nullptr;
}

// Frame faults on the line (noise before packets, cut and overlong frames,
// wrong lengths; reproducible from the seed): what arrives whole is
// delivered and plausible, the rest is dropped, and a query whose answer
// was spoilt times out instead of taking a wrong one.
class FaultyLineTest : public SimIntegrationTest {
 protected:
  FaultyLineTest()
      : SimIntegrationTest({"--seed", "7", "--noise", "0.3", "--truncate", "0.2", "--overlong", "0.25",
                            "--wrong-length", "0.2"}) {}
};

TEST_F(FaultyLineTest, OnlyWholePacketsReachTheirRequests) {
  Deliveries got;
  deliveries = &got;
  PositionRecord position_buffer{};
  DataRequest position = request_for(ITEM_HOOK_POSITION_LLA, &position_buffer, on_position);
  DataRequest* handle = nullptr;
  ASSERT_EQ(gps_hook(&position, &handle), 0);

  int answered = 0;
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    GpsTimeRecord time{};
    const int16_t status = query(ITEM_QUERY_GPS_TIME, nullptr, &time, 9);
    if (status == GPS_ERR_TIMEOUT) continue;
    ASSERT_EQ(status, 0);
    ++answered;
    expect_week_and_tow(time.week, time.time_of_week);
  }
  EXPECT_GT(answered, 0);
  {
    std::unique_lock<std::mutex> g(got.lock);
    got.changed.wait_for(g, kDataDeadline, [&] { return got.positions.size() >= 1; });
  }
  EXPECT_EQ(gps_cancel(&position), &position);
  std::lock_guard<std::mutex> g(got.lock);
  EXPECT_GE(got.positions.size(), 1u);
  EXPECT_EQ(got.wrong_request, 0);
  for (const PositionRecord& p : got.positions) expect_position(p);
  deliveries = nullptr;

  finish();
  const std::string transcript = sim_.transcript();
  for (const char* fault : {"fault:noise", "fault:truncated", "fault:overlong", "-by-one"})
    EXPECT_NE(transcript.find(fault), std::string::npos) << fault << " never happened";
}

}  // namespace
