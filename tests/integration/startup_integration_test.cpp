// The program's own start-up and shutdown sequences against the simulator:
// a first run stores the position it saw, the next run hands it back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/startup/startup.h"
#include "platform/pc/pc.h"
#include "sensor/init_data.h"
#include "sensor/records.h"
#include "tests/integration/library_link.h"
#include "tests/integration/sim_process.h"

namespace {

using namespace integration;

// The simulator is ready at once: no settling time before the sequence.
void no_settle(int, const std::atomic<bool>&) {}

std::string read_text(std::FILE* f) {
  std::rewind(f);
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  return text;
}

struct Run {
  std::vector<std::string> sim_args;
  bool offset_given;  // the time goes to the sensor only with a local offset
  bool wait_for_fix;  // so that shutdown has a position and time to store
};

// One text-mode run of the program's sensor start and stop against a fresh
// simulator; returns the simulator's transcript.
std::string run_once(const std::string& init_path, const Run& run) {
  SimProcess sim(run.sim_args);
  EXPECT_TRUE(sim.ok());
  if (!sim.ok()) return "";
  StartupOptions options;
  options.windowed = false;
  std::snprintf(options.commDevice, sizeof options.commDevice, "%s", sim.path().c_str());
  std::snprintf(options.initFilePath, sizeof options.initFilePath, "%s", init_path.c_str());
  options.offsetGiven = run.offset_given;

  std::FILE* out = std::tmpfile();
  StartupConsole console;
  console.out = out;
  console.err = out;
  console.waitSeconds = no_settle;
  static GpsInitData init;
  init = GpsInitData{};
  SensorStartup startup(options, init, console);

  pc_timer_start();
  EXPECT_EQ(startup.startSensor(), 0);
  EXPECT_EQ(startup.portOpenError(), "");
  if (run.wait_for_fix) {
    PositionRecord position{};
    EXPECT_EQ(latest_copy(ITEM_POSITION_LLA, &position), 0);
    GpsTimeRecord time{};
    EXPECT_EQ(latest_copy(ITEM_GPS_TIME, &time), 0);
  }
  EXPECT_EQ(startup.stopSensor(), 0);
  pc_timer_stop();
  pc_reset();
  EXPECT_EQ(sim.stop(), 0);
  SCOPED_TRACE(read_text(out));
  std::fclose(out);
  return sim.transcript();
}

TEST(StartupIntegrationTest, StoredPositionAndTimeGoBackToTheSensorOnTheNextRun) {
  TempDir home;
  ASSERT_FALSE(home.path().empty());
  const std::string init_path = home.path() + "/gpsinit.dat";

  run_once(init_path, {fast_warm_start_args(), false, true});
  std::ifstream in(init_path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_EQ(bytes.size(), sizeof(GpsInitData));
  GpsInitData stored;
  std::memcpy(&stored, bytes.data(), sizeof stored);
  EXPECT_EQ(stored.position_valid, 1);
  EXPECT_EQ(stored.time_valid, 1);
  EXPECT_NEAR(stored.last_latitude * 180 / M_PI, kSimLatDeg, 0.001);
  EXPECT_NEAR(stored.last_longitude * 180 / M_PI, kSimLonDeg, 0.001);
  EXPECT_EQ(+stored.last_gps_time.week, kSimWeek);

  // The sensor gets the position only while it computes no fixes itself.
  std::vector<std::string> cold = fast_warm_start_args();
  cold.insert(cold.end(), {"--start", "cold", "--fix-delay", "600"});
  const std::string transcript = run_once(init_path, {cold, true, false});
  const size_t at = transcript.find("RX 32 set-position");
  ASSERT_NE(at, std::string::npos) << transcript;
  double lat = 0, lon = 0;
  const size_t fields = transcript.find("lat=", at);
  ASSERT_NE(fields, std::string::npos);
  ASSERT_EQ(std::sscanf(transcript.c_str() + fields, "lat=%lf lon=%lf", &lat, &lon), 2);
  EXPECT_NEAR(lat, kSimLatDeg, 0.001);
  EXPECT_NEAR(lon, kSimLonDeg, 0.001);
  EXPECT_NE(transcript.find("RX 2E set-time"), std::string::npos) << transcript;
}

}  // namespace
