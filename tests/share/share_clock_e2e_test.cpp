// The sensor's time for the system clock, end to end: a listener with
// --shm against fixdesk-sim (on this machine's time), and a private chronyd
// that reads the segment as a reference clock and never touches the clock
// (-x), with its own configuration, command socket and no network port.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "app/share/share.h"
#include "tests/app_shell/e2e_support.h"
#include "tests/text_mode/programs.h"

namespace {

constexpr const char* kChronyd = "/usr/sbin/chronyd";
constexpr const char* kChronyc = "/usr/bin/chronyc";

// The segment of `unit`: its id, or -1 when there is none.
int segmentOf(int unit) {
  return shmget(static_cast<key_t>(kShareShmKeyBase + static_cast<uint32_t>(unit)), 0, 0);
}

// A unit whose segment nobody has made: the key is the whole machine's,
// and a time daemon here may read units 0 and 1.
int freeUnit() {
  for (int unit : {3, 2})
    if (segmentOf(unit) < 0 && errno == ENOENT) return unit;
  return -1;
}

// The reference clock's line of "chronyc -c sources": reach and the
// last sample's offset in seconds; false when it has none yet.
bool refclockSample(const std::string& csv, int* reach, double* offset) {
  std::istringstream lines(csv);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string v; std::getline(fields, v, ',');) f.push_back(v);
    if (f.size() < 10 || f[0] != "#" || f[2] != "FDSK") continue;
    *reach = static_cast<int>(std::strtol(f[5].c_str(), nullptr, 8));
    *offset = std::strtod(f[7].c_str(), nullptr);
    return *reach != 0;
  }
  return false;
}

// The sensor's time comes from its position packets, or from a timing
// receiver's primary timing packets (which sends no position packet).
struct ClockCase {
  const char* legend;
  const char* simulator;  // more options of the simulator
  const char* ready;      // what the listener prints once it hears the sensor
};
const ClockCase kClockCases[] = {
    {"PositionPackets", "", "Pos: "},
    {"TimingReceiver", "--model timing", "Listening"},
};

// One case after the other: both would take the same free unit at once.
TEST(ShareClock, ChronydTakesTheSensorsTime) {
  for (const ClockCase& c : kClockCases) {
    SCOPED_TRACE(c.legend);
    struct stat st{};
    if (stat(kChronyd, &st) != 0 || stat(kChronyc, &st) != 0)
      GTEST_SKIP() << "chrony is not installed (scripts/setup installs it)";
    const int unit = freeUnit();
    if (unit < 0) GTEST_SKIP() << "the segments of units 2 and 3 exist and are not this test's: left alone";
    e2e::Scratch scratch;  // owned by us and closed to others, as chronyd wants its socket's folder
    const std::string socket = scratch.dir + "/chronyd.sock";
    e2e::writeFile(scratch.dir + "/chrony.conf",
                   "refclock SHM " + std::to_string(unit) + " refid FDSK poll 0 dpoll 0 precision 1e-3\n"
                   "port 0\ncmdport 0\nbindcmdaddress " + socket + "\npidfile " + scratch.dir + "/chronyd.pid\n");
    {
      // The simulator's clock starts at the whole second it is given, from
      // the moment it runs: started on that second, its time is this
      // machine's, to a few milliseconds.
      timespec start{std::time(nullptr) + 1, 0};
      while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &start, nullptr) == EINTR) {
      }
      e2e::Simulator sim(scratch.dir + "/gps", std::string("--fix-delay 1 ") + c.simulator + " --start-time " +
                                                   std::to_string(start.tv_sec));
      fdtest::Process run({fdtest::kProgram, "-t", "--listen", "-c", scratch.dir + "/gps", "--shm", std::to_string(unit)},
                          scratch.dir + "/");
      ASSERT_TRUE(run.read_until(c.ready, 20)) << run.output();
      EXPECT_GE(segmentOf(unit), 0) << "no segment made";
      fdtest::Process chronyd({kChronyd, "-u", "root", "-x", "-d", "-f", scratch.dir + "/chrony.conf"}, scratch.dir + "/");
      int reach = 0;
      double offset = 1e9;
      const bool sampled = e2e::waitUntil(
          [&] {
            const std::string csv = e2e::run(std::string(kChronyc) + " -h " + e2e::quote(socket) + " -n -c sources 2>&1");
            return refclockSample(csv, &reach, &offset) && reach >= 3;
          },
          30);
      EXPECT_TRUE(sampled) << e2e::run(std::string(kChronyc) + " -h " + e2e::quote(socket) + " -n sources 2>&1");
      // A time from the serial line: late by the packet's time on the wire
      // (some 50 ms at 9600 baud).
      EXPECT_LT(std::fabs(offset), 0.1) << offset;
      chronyd.signal(SIGTERM);
      chronyd.finish();
      run.signal(SIGINT);
      EXPECT_EQ(run.finish(), 0);
    }
    // The segment is the machine's: gone again with the test.
    if (const int id = segmentOf(unit); id >= 0) shmctl(id, IPC_RMID, nullptr);
    EXPECT_LT(segmentOf(unit), 0);
  }
}

}  // namespace
