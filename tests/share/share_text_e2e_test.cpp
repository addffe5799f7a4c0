// The fix server of a text-mode listener, against fixdesk-sim, with
// Debian's gpspipe as the client: its TPV objects carry the positions and
// times of the report lines, and a client that never reads slows nobody.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/share/share_e2e_support.h"
#include "tests/startup/startup_support.h"
#include "tests/text_mode/programs.h"

namespace {

using fdtest::kProgram;
using fdtest::Process;
using fdtest::Sim;
using namespace share_e2e;

constexpr int kUtcOffset = 18;  // the simulator's GPS-UTC offset

// A report line's position in degrees and its time of fix ("HH:MM:SS").
struct Reported {
  double lat = NAN;
  double lon = NAN;
  std::string time;
};

// "Pos: 45° 0.0003'N by 006°59.9994'E UTC TOF: SAT 12:00:23.000"
std::vector<Reported> reported(const std::string& output) {
  std::vector<Reported> out;
  for (std::size_t at = output.find("Pos: "); at != std::string::npos; at = output.find("Pos: ", at + 1)) {
    const std::size_t end = output.find('\n', at);
    if (end == std::string::npos) break;
    const std::string line = output.substr(at, end - at);
    const char* p = line.c_str() + 5;
    Reported r;
    r.lat = degreesMinutes(p);
    const std::size_t by = line.find(" by ");
    if (by == std::string::npos) continue;
    p = line.c_str() + by + 4;
    r.lon = degreesMinutes(p);
    if (const std::size_t tof = line.find("TOF: "); tof != std::string::npos) r.time = line.substr(tof + 9, 8);
    out.push_back(r);
  }
  return out;
}

// The report's clock, as the protocol's, is UTC: its hh:mm:ss.
std::string clockOf(const std::string& iso) { return iso.size() < 19 ? "" : iso.substr(11, 8); }

// Every TPV with a time has the report line of that fix, at the same place.
int matched(const std::vector<Tpv>& tpvs, const std::vector<Reported>& lines, std::string* why) {
  int n = 0;
  for (const Tpv& t : tpvs) {
    if (t.time.empty()) continue;
    const std::string clock = clockOf(t.time);
    const Reported* line = nullptr;
    for (const Reported& r : lines)
      if (r.time == clock) line = &r;
    if (line == nullptr) continue;
    // The report shows minutes to 4 decimals.
    if (std::fabs(line->lat - t.lat) > 2e-6 || std::fabs(line->lon - t.lon) > 2e-6) {
      *why += "at " + clock + ": TPV " + std::to_string(t.lat) + "," + std::to_string(t.lon) + " report " +
              std::to_string(line->lat) + "," + std::to_string(line->lon) + "\n";
      continue;
    }
    if (t.time.size() != 24 || t.time.substr(19) != ".000Z") *why += "time " + t.time + "\n";
    ++n;
  }
  return n;
}

void skipWithoutClients() {
  struct stat st{};
  if (stat(kGpspipe, &st) != 0) GTEST_SKIP() << kGpspipe << " is not installed (scripts/setup installs it)";
}

TEST(ShareText, GpspipeGetsTheReportedFixes) {
  skipWithoutClients();
  TempHome home;
  Sim sim(home, {"--fix-delay", "1", "--utc-offset", std::to_string(kUtcOffset), "--speed", "30", "--course", "45"});
  const std::string port = std::to_string(freePort());
  Process run({kProgram, "-t", "--listen", "-c", sim.pty(), "--serve", "127.0.0.1:" + port}, home.dir());
  ASSERT_TRUE(run.read_until("Listening", 20)) << run.output();
  Process pipe({kGpspipe, "-w", "127.0.0.1:" + port}, home.dir());
  std::string why;
  for (int i = 0; i < 60 && matched(tpvLines(pipe.output()), reported(run.output()), &why) < 4; ++i) {
    pipe.read_until(std::string(1, '\0'), 1);
    run.read_until(std::string(1, '\0'), 1);
  }
  EXPECT_GE(matched(tpvLines(pipe.output()), reported(run.output()), &why), 4)
      << pipe.output() << "\n" << run.output();
  EXPECT_EQ(why, "");
  EXPECT_NE(pipe.output().find("{\"class\":\"VERSION\""), std::string::npos);
  EXPECT_NE(pipe.output().find("\"proto_major\":3"), std::string::npos);
  EXPECT_NE(pipe.output().find("{\"class\":\"DEVICES\""), std::string::npos);
  EXPECT_NE(pipe.output().find("{\"class\":\"SKY\""), std::string::npos);
  EXPECT_NE(pipe.output().find("\"driver\":\"fixdesk\""), std::string::npos);
  pipe.signal(SIGTERM);
  pipe.finish();
  run.signal(SIGINT);
  EXPECT_EQ(run.finish(), 0);
  EXPECT_TRUE(sim.stop().empty()) << "the sensor received packets";
}

// One client floods requests and never reads: it is dropped, and all the
// while the report and another client get every fix.
TEST(ShareText, StuckClientSlowsNobody) {
  skipWithoutClients();
  TempHome home;
  Sim sim(home, {"--fix-delay", "1", "--utc-offset", std::to_string(kUtcOffset)});
  const uint16_t port = freePort();
  Process run({kProgram, "-t", "--listen", "-c", sim.pty(), "--serve", std::to_string(port)}, home.dir());
  ASSERT_TRUE(run.read_until("Listening", 20)) << run.output();
  StuckClient stuck(port);
  ASSERT_TRUE(stuck.connected());
  Process pipe({kGpspipe, "-w", "127.0.0.1:" + std::to_string(port)}, home.dir());
  bool dropped = false;
  std::string why;
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
    dropped = dropped || !stuck.ask();
    pipe.read_until(std::string(1, '\0'), 1);
    run.read_until(std::string(1, '\0'), 1);
    if (dropped && matched(tpvLines(pipe.output()), reported(run.output()), &why) >= 5) break;
  }
  EXPECT_TRUE(dropped) << "the client that never reads was kept";
  // Five fixes in a row, each at once on the report and to the other client.
  EXPECT_GE(matched(tpvLines(pipe.output()), reported(run.output()), &why), 5) << pipe.output() << run.output();
  EXPECT_EQ(why, "");
  pipe.signal(SIGTERM);
  pipe.finish();
  run.signal(SIGINT);
  EXPECT_EQ(run.finish(), 0);
  EXPECT_TRUE(sim.stop().empty()) << "a client's requests reached the sensor";
}

TEST(ShareText, TakenPortEndsTheRunAtOnce) {
  TempHome home;
  Sim sim(home, {"--fix-delay", "1"});
  const uint16_t port = freePort();
  Process first({kProgram, "-t", "--listen", "-c", sim.pty(), "--serve", std::to_string(port)}, home.dir());
  ASSERT_TRUE(first.read_until("Listening", 20)) << first.output();
  Process second({kProgram, "-t", "--listen", "-c", sim.pty(), "--serve", "127.0.0.1:" + std::to_string(port)},
                 home.dir());
  EXPECT_EQ(second.finish(), 1);
  EXPECT_EQ(second.output().find("Listening"), std::string::npos);
  first.signal(SIGINT);
  EXPECT_EQ(first.finish(), 0);
}

}  // namespace
