// The live GPX track of the windowed monitor in a terminal against
// fixdesk-sim: read while the monitor runs and after Alt-X.
#include <gtest/gtest.h>

#include <string>

#include "tests/app_shell/e2e_support.h"
#include "tests/track/gpx_check.h"

namespace {

using namespace e2e;

std::size_t points(const std::string& path) { return fdtest::count(readFile(path), "<trkpt "); }

TEST(TrackWindow, APointPerFixValidWhileRunningAndAfterExit) {
  Scratch scratch;
  writeFile(scratch.dir + "/FIXDESK.CFG", "5,00:00,FIXDESK.LOG\n");  // no box about a new one
  const std::string gpx = scratch.dir + "/drive.gpx";
  Simulator sim(scratch.dir + "/gps", "--fix-delay 0 --start-time 2024-06-01T12:00:00");
  Terminal term(scratch.dir, quote(kFixdesk) + " -c " + quote(scratch.dir + "/gps") + " --gpx " + quote(gpx));
  ASSERT_TRUE(waitUntil([&] { return points(gpx) >= 3; }, 60)) << term.screen() << readFile(gpx);
  EXPECT_EQ(fdtest::gpxProblems(gpx), "") << readFile(gpx);
  term.keys("M-x");
  ASSERT_TRUE(term.waitFor("EXITED rc=0", 20)) << term.screen();
  EXPECT_EQ(fdtest::gpxProblems(gpx), "") << readFile(gpx);
  const std::string csv = fdtest::gpsbabelCsv(gpx, scratch.dir + "/drive.csv");
  EXPECT_EQ(fdtest::count(csv, "\n"), points(gpx) + 1) << csv;
  EXPECT_NE(csv.find(",2024/06/01,1"), std::string::npos) << csv;
}

}  // namespace
