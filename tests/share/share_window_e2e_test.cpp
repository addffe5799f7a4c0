// The windowed monitor serving its fixes, in a terminal against
// fixdesk-sim, with Debian's cgps in a second terminal: cgps shows the
// monitor's latitude and longitude, also while a client that never reads
// is connected, and the monitor's screen goes on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/app_shell/e2e_support.h"
#include "tests/share/share_e2e_support.h"

namespace {

using namespace e2e;
using namespace share_e2e;

struct Shown {
  double lat = NAN;
  double lon = NAN;
  bool operator==(const Shown&) const = default;
};

// The value after `label` on the screen, read by `read`; NaN when absent.
template <typename Read>
double after(const std::string& screen, const std::string& label, Read read) {
  const std::size_t at = screen.find(label);
  if (at == std::string::npos) return NAN;
  const char* p = screen.c_str() + at + label.size();
  while (*p == ' ') ++p;
  if (*p < '0' || *p > '9') return NAN;
  return read(p);
}

Shown monitorShows(const std::string& screen) {
  return {after(screen, "Latitude:", degreesMinutes), after(screen, "Longitude:", degreesMinutes)};
}

// cgps: "Latitude:         45.00000620 N".
double signedDegrees(const char*& p) {
  char* end = nullptr;
  const double value = std::strtod(p, &end);
  p = end;
  while (*p == ' ') ++p;
  return (*p == 'S' || *p == 'W') ? -value : value;
}

Shown cgpsShows(const std::string& screen) {
  return {after(screen, "Latitude:", signedDegrees), after(screen, "Longitude:", signedDegrees)};
}

// The monitor shows minutes to 4 decimals.
bool same(const Shown& a, const Shown& b) {
  return std::fabs(a.lat - b.lat) < 1e-6 && std::fabs(a.lon - b.lon) < 1e-6;
}

std::string timeOfFix(const std::string& screen) {
  return screen.find("Time Of Fix:") == std::string::npos ? "" : field(screen, "time_of_fix").substr(0, 12);
}

TEST(ShareWindow, CgpsShowsTheMonitorsPositionBesideAStuckClient) {
  struct stat st{};
  if (stat(kCgps, &st) != 0) GTEST_SKIP() << kCgps << " is not installed (scripts/setup installs it)";
  Scratch scratch;
  writeFile(scratch.dir + "/FIXDESK.CFG", "5,00:00,FIXDESK.LOG\n");  // no box about a new one
  // Standing still without noise: every fix at the same place.
  Simulator sim(scratch.dir + "/gps", "--fix-delay 1 --jitter 0 --lat 47.25 --lon -122.5 --start-time 2024-06-01T12:00:00");
  const uint16_t port = freePort();
  Terminal monitor(scratch.dir, quote(kFixdesk) + " -c " + quote(scratch.dir + "/gps") + " --serve " +
                                    std::to_string(port));
  ASSERT_TRUE(waitUntil([&] { return !std::isnan(monitorShows(monitor.screen()).lon); }, 40)) << monitor.screen();
  StuckClient stuck(port);
  ASSERT_TRUE(stuck.connected());
  EXPECT_TRUE(waitUntil([&] { return !stuck.ask(); }, 20)) << "the client that never reads was kept";
  Terminal cgps(scratch.dir, quote(kCgps) + " 127.0.0.1:" + std::to_string(port));
  EXPECT_TRUE(waitUntil([&] { return same(cgpsShows(cgps.screen()), monitorShows(monitor.screen())); }, 30))
      << monitor.screen() << cgps.screen();
  const Shown shown = monitorShows(monitor.screen());
  EXPECT_NEAR(shown.lat, 47.25, 1e-5);
  EXPECT_NEAR(shown.lon, -122.5, 1e-5);
  // The monitor's screen goes on: its time of fix moves.
  const std::string before = timeOfFix(monitor.screen());
  EXPECT_TRUE(waitUntil([&] { return timeOfFix(monitor.screen()) != before; }, 10)) << monitor.screen();
  EXPECT_NE(cgps.screen().find("3D FIX"), std::string::npos) << cgps.screen();
  monitor.keys("M-x");
  EXPECT_TRUE(monitor.waitFor("EXITED rc=0", 20)) << monitor.screen();
}

}  // namespace
