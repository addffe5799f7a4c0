// The live GPX track as a user runs it against fixdesk-sim: in text mode
// with --listen and in the windowed monitor. The file is read while the
// program runs and after it was stopped, with xmllint against the schema
// and with gpsbabel.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "tests/startup/startup_support.h"
#include "tests/text_mode/programs.h"
#include "tests/track/gpx_check.h"

namespace {

using fdtest::kProgram;
using fdtest::Process;
using fdtest::Sim;
using fdtest::count;
using fdtest::fileText;

// Reads the program's output until `path` holds `points` trackpoints (or
// half a minute has passed).
bool waitForPoints(Process& run, const std::string& path, std::size_t points) {
  for (int i = 0; i < 60 && count(fileText(path), "<trkpt ") < points; ++i)
    run.read_until(std::string(1, '\0'), 1);
  return count(fileText(path), "<trkpt ") >= points;
}

// A point per position once the sensor has told the time; a stop signal
// loses none of them, and the next run goes on in a new segment.
TEST(TrackText, EveryPositionAPointValidWhileWrittenAndAfterAStop) {
  TempHome home;
  const std::string gpx = home.path("walk.gpx");
  Sim sim(home, {"--fix-delay", "0"});
  Process run({kProgram, "-t", "--listen", "-c", sim.pty(), "--gpx", gpx}, home.dir());
  ASSERT_TRUE(waitForPoints(run, gpx, 3)) << run.output() << fileText(gpx);
  EXPECT_EQ(fdtest::gpxProblems(gpx), "") << "while running:\n" << fileText(gpx);
  run.signal(SIGTERM);
  EXPECT_EQ(run.finish(), 0);
  const std::string text = fileText(gpx);
  EXPECT_EQ(fdtest::gpxProblems(gpx), "") << text;
  const std::size_t reports = count(run.output(), "Pos: ");
  const std::size_t points = count(text, "<trkpt ");
  // The positions before the first time report (one each 5 s) have no date.
  EXPECT_LE(points, reports);
  EXPECT_GE(points + 6, reports) << run.output() << text;
  EXPECT_NE(text.find("<time>2024-06-01T1"), std::string::npos) << text;
  EXPECT_NE(text.find("<fix>3d</fix>"), std::string::npos) << text;
  EXPECT_NE(text.find("<sat>"), std::string::npos) << text;
  EXPECT_NE(text.find("<pdop>"), std::string::npos) << text;
  const std::string csv = fdtest::gpsbabelCsv(gpx, home.path("walk.csv"));
  EXPECT_EQ(count(csv, "\n"), points + 1) << csv;
  EXPECT_NE(csv.find(",2024/06/01,1"), std::string::npos) << csv;

  Process again({kProgram, "-t", "--listen", "-c", sim.pty(), "--gpx", gpx}, home.dir());
  ASSERT_TRUE(waitForPoints(again, gpx, points + 1)) << again.output();
  again.signal(SIGTERM);
  EXPECT_EQ(again.finish(), 0);
  EXPECT_EQ(fdtest::gpxProblems(gpx), "") << fileText(gpx);
  EXPECT_EQ(count(fileText(gpx), "<trkseg>"), 2u) << fileText(gpx);
  sim.stop();
}

// A track that cannot be written ends the run before the sensor is
// touched; a file that is not a track is left as it was.
TEST(TrackText, ATrackThatCannotBeWrittenEndsTheRunWithOne) {
  TempHome home;
  write_file(home.path("notes.txt"), {'x', '\n'});
  for (const std::string& path : {home.path("no/such/dir/t.gpx"), home.path("notes.txt")}) {
    SCOPED_TRACE(path);
    Sim sim(home, {});
    Process run({kProgram, "-t", "-c", sim.pty(), "--gpx", path}, home.dir());
    EXPECT_EQ(run.finish(), 1);
    EXPECT_EQ(run.output().find("Please Wait"), std::string::npos) << run.output();
    EXPECT_TRUE(sim.stop().empty()) << "the sensor was sent something";
  }
  EXPECT_EQ(fileText(home.path("notes.txt")), "x\n");
  EXPECT_FALSE(file_exists(home.path("gpsinit.dat")));
}

}  // namespace
