// The time a text-mode start-up hands the sensor, as the simulator received
// it: the system clock's UTC, whatever the time zone or the offset given.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/startup/startup_support.h"
#include "tests/text_mode/programs.h"

namespace {

using fdtest::kProgram;
using fdtest::Process;
using fdtest::Sim;

// The GPS seconds (week * 604800 + time of week) of the transcript's set-time
// line, or NAN when there is none.
double handedTime(const std::string& transcript_path) {
  std::ifstream in(transcript_path);
  for (std::string line; std::getline(in, line);) {
    if (line.find("RX 2E set-time ") == std::string::npos) continue;
    const std::size_t at = line.find(" tow=");
    double tow = 0;
    int week = 0;
    if (at != std::string::npos && std::sscanf(line.c_str() + at, " tow=%lf week=%d", &tow, &week) == 2)
      return week * 604800.0 + tow;
  }
  return NAN;
}

// The system clock's UTC as GPS seconds (no leap seconds, as the sensor is
// told the UTC offset apart).
double gpsSecondsNow() {
  using namespace std::chrono;
  constexpr double kGpsEpoch = 315964800;  // 1980-01-06 00:00 UTC
  return duration<double>(system_clock::now().time_since_epoch()).count() - kGpsEpoch;
}

TEST(SensorTime, IsUtcWhateverTheTimeZoneAndTheOffset) {
  struct Case {
    const char* legend;
    const char* tz;
    std::vector<std::string> offset;
  };
  const Case cases[] = {
      {"system in UTC, the program 5:30 behind it", "UTC", {"-H-5", "-M-30"}},
      {"system 3 h ahead of UTC, the program's offset 0", "XYZ-3", {"-H", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TempHome home;
    Sim sim(home, {});
    const char* saved = std::getenv("TZ");
    const std::string kept = saved ? saved : "";
    setenv("TZ", c.tz, 1);  // the child takes it at its start
    std::vector<std::string> args = {kProgram, "-t", "-c", sim.pty()};
    args.insert(args.end(), c.offset.begin(), c.offset.end());
    Process run(args, home.dir());
    if (saved) {
      setenv("TZ", kept.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    const double before = gpsSecondsNow();
    EXPECT_EQ(run.finish(), 0) << run.output();
    const double after = gpsSecondsNow();
    sim.stop();
    const double handed = handedTime(home.path("sim.txt"));
    ASSERT_FALSE(std::isnan(handed)) << "no set-time packet";
    // Handed during the run (float time of week: to a tenth of a second).
    EXPECT_GE(handed, before - 1) << std::fixed << handed - before;
    EXPECT_LE(handed, after + 1) << std::fixed << handed - after;
  }
}

}  // namespace
