// The track writer on its own: trackpoints from the sensor's records, and
// the file, read back with xmllint and gpsbabel after every step.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/track/gpx_track.h"
#include "platform/edition.h"
#include "tests/startup/startup_support.h"
#include "tests/support/file_size_limit.h"
#include "tests/track/gpx_check.h"

namespace {

using track::GpxTrack;
using track::TrackPoint;
using fdtest::count;
using fdtest::fileText;

// Degrees to radians: the position records below hold their angles in radians, while the expected
// trackpoint text is in degrees.
constexpr double kRad = 3.14159265358979323846 / 180;
constexpr const char* kCreator = "fixdesk (edition 1.08) 0.0.0";

// Builds a selection record in the layout of the edition under test. Edition 1.06 keeps the
// dimension alone in the mode and shows its satellites as non-zero entries in sv, four at most.
// The other packs both into the mode, so 4 satellites and dimension 4 give 4 << 4 | 4 = 68.
SatelliteSelectionRecord selection(int dimension, int satellites, float pdop) {
  SatelliteSelectionRecord s{};
  if constexpr (fd::kEdition106) {
    s.mode = static_cast<uint8_t>(dimension);
    for (int i = 0; i < satellites && i < 4; ++i) s.sv[i] = static_cast<uint8_t>(i + 3);
  } else {
    s.mode = static_cast<uint8_t>(satellites << 4 | dimension);
  }
  s.pdop = pdop;
  s.hdop = 1.25f;
  s.vdop = 2.5f;
  return s;
}

TEST(TrackPoint, FromTheSensorsRecords) {
  const SatelliteSelectionRecord fix3d = selection(4, 4, 2.75f);
  // Differs from fix3d only in its PDOP of 0. The mode still says dimension 4, so the zero alone
  // must make the point read as having no fix.
  const SatelliteSelectionRecord old = selection(4, 4, 0);
  struct Case {
    const char* legend;
    PositionRecord position;
    GpsTimeRecord time;
    const SatelliteSelectionRecord* selection;
    bool taken;
    std::string text;  // empty: not taken
  };
  // The date comes from the report's week, the time of day from the fix's own time of week less
  // the UTC offset: 561618.5 - 18 = 561600.5 s, which is six days and 12:00:00.5 into week 2316.
  // In the second case the fix at 2 s follows a report at 604799 s, so it belongs to week 2317 and
  // must not land a week early. Longitude 180 is written as -180, because GPX longitudes stop
  // short of +180.
  const Case cases[] = {
      {"a 3-D fix, UTC from the offset", {52.5 * kRad, -1.25 * kRad, 101.25, 0, 561618.5f},
       {561610, 2316, 18}, &fix3d, true,
       "      <trkpt lat=\"52.5000000\" lon=\"-1.2500000\">\n        <ele>101.2</ele>\n"
       "        <time>2024-06-01T12:00:00.500Z</time>\n        <fix>3d</fix>\n        <sat>4</sat>\n"
       "        <hdop>1.25</hdop>\n        <vdop>2.50</vdop>\n        <pdop>2.75</pdop>\n      </trkpt>\n"},
      {"the fix after the week's end, the time report before it", {0, 180 * kRad, -5, 0, 2.0f},
       {604799, 2316, 0}, nullptr, true,
       "      <trkpt lat=\"0.0000000\" lon=\"-180.0000000\">\n        <ele>-5.0</ele>\n"
       "        <time>2024-06-02T00:00:02.000Z</time>\n        <fix>none</fix>\n      </trkpt>\n"},
      {"an old selection: no fix, no DOPs", {0, 0, 0, 0, 86400}, {86401, 2316, 0}, &old, true,
       "      <trkpt lat=\"0.0000000\" lon=\"0.0000000\">\n        <ele>0.0</ele>\n"
       "        <time>2024-05-27T00:00:00.000Z</time>\n        <fix>none</fix>\n      </trkpt>\n"},
      {"no time from the sensor yet", {0, 0, 0, 0, 10}, {-1, 0, 0}, &fix3d, false, ""},
      {"a position that is no number", {NAN, 0, 0, 0, 10}, {10, 2317, 0}, &fix3d, false, ""},
      {"an altitude far off the earth", {0, 0, 1e30, 0, 10}, {10, 2317, 0}, &fix3d, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TrackPoint p{};
    ASSERT_EQ(track::trackPointFrom(&p, c.position, c.time, c.selection), c.taken);
    if (c.taken) {
      EXPECT_EQ(track::trackPointText(p), c.text);
    }
  }
}

// A complete point the given seconds after 2024-06-01 12:00:00 UTC, in milliseconds. Only the time
// varies, so two calls with the same argument give the same fix.
TrackPoint pointAt(int64_t seconds) {
  return TrackPoint{47.25, 8.5, 410.5, (int64_t{1717243200} + seconds) * 1000, "3d", 6, true, 1, 1.5f, 2};
}

// Valid whenever read: at its creation, after each point, after a restart.
TEST(GpxTrackFile, ValidAfterEveryPointAndContinuedWithANewSegment) {
  TempHome home;
  const std::string path = home.path("track.gpx");
  {
    // The inner scope destroys this writer before the second one opens the same path, as between
    // two runs of the program.
    GpxTrack gpx(kCreator);
    ASSERT_EQ(gpx.open(path), "");
    EXPECT_EQ(fdtest::gpxProblems(path), "");
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(gpx.add(pointAt(i)), "");
      EXPECT_EQ(fdtest::gpxProblems(path), "") << fileText(path);
    }
    EXPECT_EQ(gpx.add(pointAt(2)), "");  // the same fix again: no new point
    // The division drops any part of a second, and the added 1 makes the pause longer than the
    // limit even then.
    EXPECT_EQ(gpx.add(pointAt(2 + track::kSegmentGapMillis / 1000 + 1)), "");  // after a gap
    EXPECT_EQ(gpx.points(), 4);
  }
  {
    GpxTrack again(kCreator);
    ASSERT_EQ(again.open(path), "");
    EXPECT_EQ(fdtest::gpxProblems(path), "");
    EXPECT_EQ(again.add(pointAt(100)), "");
  }
  const std::string text = fileText(path);
  EXPECT_EQ(fdtest::gpxProblems(path), "") << text;
  // One segment from the start, one after the gap and one from reopening; the repeated fix adds
  // neither a segment nor a point.
  EXPECT_EQ(count(text, "<trkseg>"), 3u) << text;
  EXPECT_EQ(count(text, "<trkpt "), 5u) << text;
  EXPECT_EQ(count(text, "<gpx "), 1u) << text;
  const std::string csv = fdtest::gpsbabelCsv(path, home.path("track.csv"));
  EXPECT_EQ(count(csv, "\n"), 6u) << csv;  // the header and the five points
  EXPECT_NE(csv.find("47.250000,8.500000,410.5"), std::string::npos) << csv;
  EXPECT_NE(csv.find("2024/06/01,12:00:00"), std::string::npos) << csv;
}

TEST(GpxTrackFile, WhatIsNotItsOwnTrackIsLeftAlone) {
  TempHome home;
  const std::string path = home.path("notes.gpx");
  write_file(path, {'n', 'o', 't', 'e', 's', '\n'});
  GpxTrack gpx(kCreator);
  const std::string why = gpx.open(path);
  EXPECT_NE(why.find(path + ": not a GPX track this program wrote"), std::string::npos) << why;
  EXPECT_FALSE(gpx.isOpen());
  EXPECT_EQ(fileText(path), "notes\n");
  // A directory fails with the system's own error text instead of the message about foreign
  // content.
  EXPECT_NE(GpxTrack(kCreator).open(home.dir()).find("Is a directory"), std::string::npos);
}

// A disk that fills: the point that does not fit is told once and left
// out, the file keeps the points before it and stays whole; once there is
// room again the points go on.
TEST(GpxTrackFile, AFullDiskLosesOnlyThePointsThatDidNotFit) {
  TempHome home;
  const std::string path = home.path("track.gpx");
  // The limit holds for a whole process, so the steps run in a child. They report back as a
  // string: "ok" with the number of points, or what went wrong.
  const std::string result = fdtest::inChildWithFileSizeLimit(1200, [&]() -> std::string {
    GpxTrack gpx(kCreator);
    if (const std::string why = gpx.open(path); !why.empty()) return "open: " + why;
    std::string told;
    int messages = 0;
    for (int i = 0; i < 10; ++i) {
      const std::string m = gpx.add(pointAt(i));
      if (!m.empty()) ++messages, told = m;
    }
    const int before = gpx.points();
    // The limit has to fall inside the loop: with no point or all ten written, the checks below
    // would prove nothing.
    if (before == 0 || before == 10) return "the limit did not bite: " + std::to_string(before);
    // Several of the ten points may fail, yet only the first failure may return a message.
    if (messages != 1) return "told " + std::to_string(messages) + " times";
    if (told.find("File too large") == std::string::npos) return "told: " + told;
    if (!fdtest::gpxProblems(path).empty()) return "invalid when full: " + fdtest::gpxProblems(path);
    fdtest::setFileSizeLimit(RLIM_INFINITY);
    // Second 20 is later than the points tried above, so it cannot be dropped as a repeat.
    if (!gpx.add(pointAt(20)).empty() || gpx.points() != before + 1) return "no point after the room came back";
    return "ok " + std::to_string(before + 1);
  });
  ASSERT_EQ(result.rfind("ok ", 0), 0u) << result;
  EXPECT_EQ(fdtest::gpxProblems(path), "");
  // Skips the three characters of "ok " and compares the child's count with the trackpoints really
  // in the file.
  EXPECT_EQ(std::to_string(count(fileText(path), "<trkpt ")), result.substr(3));
}

}  // namespace
