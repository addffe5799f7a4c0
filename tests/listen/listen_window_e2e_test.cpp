// The windowed monitor with --listen and --record, in a terminal against
// fixdesk-sim: a live session is recorded, its replay shows the positions
// the live screen showed, and the listen-only run sends nothing, refuses
// to set the clock and leaves the initialization data file alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include <string>
#include <vector>

#include "tests/app_shell/e2e_support.h"

namespace {

using namespace e2e;

// The screen's latitude, longitude and time of fix ("" until all three
// are shown), each read at its field's place.
std::string positionShown(const std::string& screen) {
  struct Field {
    const char* label;
    const char* place;
    std::vector<std::string> ends;  // the value ends with one of these
  };
  const Field fields[] = {{"Latitude:", "latitude", {"North", "South"}},
                          {"Longitude:", "longitude", {"East", "West"}},
                          {"Time Of Fix: ", "time_of_fix", {}}};
  std::string shown;
  for (const Field& f : fields) {
    if (screen.find(f.label) == std::string::npos) return "";
    const std::string value = field(screen, f.place);
    std::size_t length = std::string::npos;
    for (const std::string& end : f.ends)
      if (const std::size_t e = value.find(end); e != std::string::npos) length = e + end.size();
    if (f.ends.empty() && value.size() >= 12 && value[6] == ':' && value[9] == ':') length = 12;  // "SAT 12:00:05"
    if (length == std::string::npos) return "";
    shown += value.substr(0, length) + "|";
  }
  return shown;
}

struct FileId {
  ino_t inode = 0;
  long mtime_ns = 0;
  bool operator==(const FileId&) const = default;
};
FileId idOf(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return {};
  return {st.st_ino, st.st_mtim.tv_sec * 1'000'000'000L + st.st_mtim.tv_nsec};
}

TEST(ListenWindow, RecordedSessionReplaysToTheSamePositions) {
  Scratch scratch;
  writeFile(scratch.dir + "/FIXDESK.CFG", "5,00:00,FIXDESK.LOG\n");  // no box about a new one
  const std::string recording = scratch.dir + "/live.bin";
  std::string live;
  {
    Simulator sim(scratch.dir + "/gps", "--fix-delay 1 --start-time 2024-06-01T12:00:00");
    Terminal term(scratch.dir, quote(kFixdesk) + " -c " + quote(scratch.dir + "/gps") + " --record " +
                                   quote(recording));
    ASSERT_TRUE(waitUntil([&] { return !positionShown(term.screen()).empty(); }, 40)) << term.screen();
    live = positionShown(term.screen());
    term.keys("M-x");
    ASSERT_TRUE(term.waitFor("EXITED rc=0", 20)) << term.screen();
  }
  const FileId stored = idOf(scratch.dir + "/gpsinit.dat");
  ASSERT_NE(stored.inode, 0u) << "the live session wrote no initialization data";

  // About the live rate, so each position stays on the screen for a while.
  Simulator sim(scratch.dir + "/gps2", "--replay " + quote(recording) + " --rate 200");
  Terminal term(scratch.dir, quote(kFixdesk) + " --listen -c " + quote(scratch.dir + "/gps2"));
  EXPECT_TRUE(waitUntil([&] { return positionShown(term.screen()) == live; }, 60))
      << "live: " << live << "\n" << term.screen();
  EXPECT_EQ(term.screen().find("Communication Time-Out"), std::string::npos);
  // Setting the clock would ask the sensor for the time.
  term.keys("F10");
  term.keys("Right Right Right Enter");
  ASSERT_TRUE(term.waitFor("Set PC clock")) << term.screen();
  term.keys("Down Enter");
  EXPECT_TRUE(term.waitFor("Not available in listen-only")) << term.screen();
  term.keys("Enter");
  term.keys("M-x");
  ASSERT_TRUE(term.waitFor("EXITED rc=0", 20)) << term.screen();
  EXPECT_TRUE(idOf(scratch.dir + "/gpsinit.dat") == stored) << "the listen-only run rewrote the file";
}

// A timing receiver sends its surveyed position and time only in its
// timing packets: they fill Position, Time Of Fix (UTC: 18:38:29 GPS time
// less 18 s) and MODE.
TEST(ListenWindow, TimingReceiverFillsThePosition) {
  Scratch scratch;
  writeFile(scratch.dir + "/FIXDESK.CFG", "5,00:00,FIXDESK.LOG\n");
  Simulator sim(scratch.dir + "/gps",
                "--replay " + quote(std::string(FIXDESK_SOURCE_DIR) + "/tests/data/captures/timing-a.bin"));
  Terminal term(scratch.dir, quote(kFixdesk) + " --listen -c " + quote(scratch.dir + "/gps"));
  ASSERT_TRUE(waitUntil([&] { return !positionShown(term.screen()).empty(); }, 30)) << term.screen();
  const std::string shown = positionShown(term.screen());
  EXPECT_EQ(shown.substr(0, shown.find("|TUE 18:38:")), "41\xC2\xB0" "20.3704' North|075\xC2\xB0" "42.3562' West")
      << term.screen();
  EXPECT_NE(term.screen().find("3D"), std::string::npos) << term.screen();
  // F6: the timing view with the receiver's own figures.
  term.keys("F6");
  ASSERT_TRUE(term.waitFor("Receiver mode 7 (over-determined clock)   Self-survey 100 %")) << term.screen();
  for (const char* want : {"2019-10-22 18:38:", " UTC   Week 2076   UTC offset 18 s", "Flags: GPS date, PPS on GPS",
                           "Critical alarms: none", "Minor alarms: none", "Temperature 30.0",
                           "Surveyed: 41\xC2\xB0" "20.3704' North  075\xC2\xB0" "42.3562' West",
                           "PPS offset over the last 1 min:"})
    EXPECT_NE(term.screen().find(want), std::string::npos) << want << "\n" << term.screen();
  term.keys("M-x");
  ASSERT_TRUE(term.waitFor("EXITED rc=0", 20)) << term.screen();
}

// The simulator's timing receiver, end to end: once surveyed it holds its
// start position and says it does fixes of time alone.
TEST(ListenWindow, SimulatedTimingReceiver) {
  Scratch scratch;
  writeFile(scratch.dir + "/FIXDESK.CFG", "5,00:00,FIXDESK.LOG\n");
  Simulator sim(scratch.dir + "/gps",
                "--model timing --fix-delay 1 --survey-time 2 --start-time 2024-06-01T12:00:00");
  Terminal term(scratch.dir, quote(kFixdesk) + " --listen -c " + quote(scratch.dir + "/gps"));
  ASSERT_TRUE(term.waitFor("Doing Fixes, Clock", 30)) << term.screen();
  ASSERT_TRUE(waitUntil([&] { return positionShown(term.screen()).find("45\xC2\xB0" " 0.0000' North|007\xC2\xB0"
                                                                     " 0.0000' East|SAT 12:00:") == 0; },
                        20))
      << term.screen();
  EXPECT_NE(term.screen().find("MODE:    3D"), std::string::npos) << term.screen();
  // The timing view from the Option menu, its plot drawn as the packets come.
  term.keys("F10");
  term.keys("Right Right Right Enter");
  ASSERT_TRUE(term.waitFor("Timing view")) << term.screen();
  term.keys("t");  // its hot letter: other items follow it
  ASSERT_TRUE(term.waitFor("Receiver mode 7 (over-determined clock)   Self-survey 100 %")) << term.screen();
  EXPECT_TRUE(term.waitFor("*")) << term.screen();
  term.keys("M-x");
  ASSERT_TRUE(term.waitFor("EXITED rc=0", 20)) << term.screen();
}

// A driven session's fixes are stamped in UTC (the start-up asks for it):
// the decoder of its recording prints the time of fix the screen showed,
// not that less the GPS-UTC offset.
TEST(ListenWindow, DrivenRecordingDecodesToTheScreensTimes) {
  Scratch scratch;
  writeFile(scratch.dir + "/FIXDESK.CFG", "5,00:00,FIXDESK.LOG\n");
  const std::string recording = scratch.dir + "/driven.bin";
  std::string shown;
  {
    Simulator sim(scratch.dir + "/gps", "--fix-delay 1 --start-time 2024-06-01T12:00:00");
    Terminal term(scratch.dir, quote(kFixdesk) + " -c " + quote(scratch.dir + "/gps") + " --record " +
                                   quote(recording));
    ASSERT_TRUE(waitUntil([&] { return !positionShown(term.screen()).empty(); }, 40)) << term.screen();
    shown = positionShown(term.screen());
    term.keys("M-x");
    ASSERT_TRUE(term.waitFor("EXITED rc=0", 20)) << term.screen();
  }
  // "SAT 12:00:05|" at the end: the time of fix, UTC with the offset 00:00.
  const std::string time = shown.substr(shown.size() - 9, 8);
  std::FILE* dump = popen((quote(kBin + "/tools/dump/fixdesk-dump") + " --format csv " + quote(recording)).c_str(), "r");
  ASSERT_NE(dump, nullptr);
  std::string csv;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, dump)) > 0;) csv.append(buffer, n);
  EXPECT_EQ(pclose(dump), 0);
  EXPECT_NE(csv.find("\n2024-06-01T" + time + ".000Z,UTC,"), std::string::npos) << shown << "\n" << csv;
}

// Nobody asked a listened-to sensor for UTC: its fixes carry GPS time,
// 18 s ahead of the simulator's UTC (from 12:00:00), and the screen shows
// their UTC once a time report gave the offset.
TEST(ListenWindow, GpsStampedFixesShowTheirUtc) {
  Scratch scratch;
  writeFile(scratch.dir + "/FIXDESK.CFG", "5,00:00,FIXDESK.LOG\n");
  Simulator sim(scratch.dir + "/gps", "--fix-delay 1 --start-time 2024-06-01T12:00:00");
  Terminal term(scratch.dir, quote(kFixdesk) + " --listen -c " + quote(scratch.dir + "/gps"));
  // As GPS time the seconds would be 19 or more for the next 40 s.
  EXPECT_TRUE(waitUntil(
      [&] {
        const std::string shown = positionShown(term.screen());
        const std::size_t at = shown.find("|SAT 12:00:");
        return at != std::string::npos && std::stoi(shown.substr(at + 11, 2)) < 15;
      },
      30))
      << term.screen();
  term.keys("M-x");
  ASSERT_TRUE(term.waitFor("EXITED rc=0", 20)) << term.screen();
}

}  // namespace
