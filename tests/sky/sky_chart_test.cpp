// The sky view's cells: where satellites, rings, compass letters and the
// panel land for known skies, at the window's first size and larger.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cwchar>
#include <string>
#include <vector>

#include "app/monitor/sky_chart.h"
#include "platform/host/console.h"
#include "platform/edition.h"

namespace {

using monitor::Role;
using monitor::SkyCells;
using monitor::SkySatellite;
using monitor::SkySummary;

// Draws skies with known directions into a grid of character cells and compares the characters and
// their roles with positions worked out by hand. Most tests pass satellites, a summary and a size
// to skyChartCells(), then read the grid back by cell or by row; the layout is also asked directly
// for radius and centre. The satellites' order in the list matters, because an earlier one keeps
// its place and a later one gives way. The last test checks how receiver records become the
// satellites and the summary that the chart takes.
constexpr float kDeg = 0.017453292519943295f;
constexpr Role N = Role::kNormal;
constexpr Role H = Role::kHighlight;

// The interior of the view at the first size (a 78 by 21 interior): radius
// 9 rows, the chart from column 11, the zenith at (31,10), the horizon from
// column 13 to 49 and row 1 to 19, the panel from (54,1).
constexpr int kWidth = 78;
// With the zenith on row 10 and a radius of 9, rows 0 and 20 stay free for the letters N and S.
constexpr int kHeight = 21;

// Angles are given in degrees for legibility and stored in radians. Azimuth runs clockwise from
// north, so 90 is east, on the right of the chart.
SkySatellite sat(int sv, float azDeg, float elDeg, bool used = false) {
  return {static_cast<uint8_t>(sv), azDeg * kDeg, elDeg * kDeg, used};
}

struct Text {
  int x, y;
  std::string text;
  Role role;
};

// Compares each character of a text and its role, one cell at a time from (x, y) to the right. A
// blank in the text demands a blank cell, which is how the tables prove a gap; cells that no text
// covers are not checked.
void expectTexts(const SkyCells& cells, const std::vector<Text>& texts) {
  for (const Text& t : texts) {
    for (std::size_t i = 0; i < t.text.size(); ++i) {
      const int x = t.x + static_cast<int>(i);
      EXPECT_EQ(cells.at(x, t.y).ch, t.text[i]) << "at (" << x << "," << t.y << ") of \"" << t.text << "\"\n"
                                                << cells.row(t.y);
      EXPECT_EQ(cells.at(x, t.y).role, t.role) << "role at (" << x << "," << t.y << ")";
    }
  }
}

struct SkyCase {
  const char* legend;
  std::vector<SkySatellite> sky;
  std::vector<Text> expected;
};

// The distance from the zenith is 9 * (90 - elevation) / 90 rows, and columns count double. At 30
// degrees up in the east that is 6 rows, so the first digit lands in column 31 + 12 = 43. In the
// north-east on the horizon, 9 * 0.707 = 6.36 gives row 3.64 and column 43.7, rounded to (44,4). A
// number whose place is taken, or would touch another number, goes to the nearest free one.
TEST(SkyChart, KnownSkiesPutEachNumberAtItsDirection) {
  // clang-format off
  const SkyCase cases[] = {
      {"zenith at the centre", {sat(5, 0, 90)}, {{31, 10, "05", N}}},
      {"east horizon at the east edge, E beside it", {sat(12, 90, 0)}, {{49, 10, "12E", N}}},
      {"north horizon on the top of the circle, N above", {sat(7, 0, 0)}, {{31, 0, "N", N}, {31, 1, "07", N}}},
      {"south horizon", {sat(21, 180, 0)}, {{31, 19, "21", N}, {31, 20, "S", N}}},
      {"west horizon, W two columns out", {sat(30, 270, 0)}, {{11, 10, "W 30", N}}},
      {"30 degrees up in the east: on the 30-degree ring", {sat(3, 90, 30)}, {{43, 10, "03", N}}},
      {"60 degrees up in the north: on the 60-degree ring", {sat(3, 0, 60)}, {{31, 7, "03", N}}},
      {"north-east on the horizon: columns count double", {sat(9, 45, 0)}, {{44, 4, "09", N}}},
      {"below the horizon sits on it", {sat(9, 90, -3)}, {{49, 10, "09", N}}},
      {"an azimuth past a full turn", {sat(9, 360 + 90, 0)}, {{49, 10, "09", N}}},
      {"used ones highlighted", {sat(2, 0, 90, true), sat(4, 180, 0)}, {{31, 10, "02", H}, {31, 19, "04", N}}},
      {"a collision moves the second number one row up",
       {sat(5, 0, 90), sat(6, 0, 89.9f)}, {{31, 9, "06", N}, {31, 10, "05", N}}},
      {"half a number's overlap moves it up a row: a column on would touch the first",
       {sat(5, 0, 90), sat(6, 90, 85)}, {{32, 9, "06", N}, {30, 10, " 05 ", N}}},
      {"a number never covers a compass letter, nor touches another number",
       {sat(7, 0, 0), sat(8, 0, 0), sat(9, 0, 0)}, {{31, 0, "N09", N}, {31, 1, "07", N}, {31, 2, "08", N}}},
      {"two numbers whose own cells touch keep a free cell between them (not \"1303\")",
       {sat(13, 90, 30), sat(3, 90, 20)}, {{43, 10, "13 03", N}}},
      {"the same the other way round",
       {sat(3, 90, 20), sat(13, 90, 30)}, {{42, 10, "13 03 ", N}}},
      {"a crowd fills the nearest free places",
       {sat(1, 0, 90), sat(2, 0, 90), sat(3, 0, 90), sat(4, 0, 90), sat(5, 0, 90)},
       {{31, 9, "02", N}, {28, 10, "04 01 05", N}, {31, 11, "03", N}}},
  };
  // clang-format on
  for (const SkyCase& c : cases) {
    SCOPED_TRACE(c.legend);
    expectTexts(monitor::skyChartCells(c.sky, {}, kWidth, kHeight), c.expected);
  }
}

TEST(SkyChart, NoTwoNumbersRunTogetherInACrowdedSky) {
  // 24 satellites close together in the north-east, at the first size and
  // a larger one: no row holds three digits in a row.
  std::vector<SkySatellite> sky;
  // Azimuths run from 40 to 52.5 degrees and elevations from 20 to 29. At radius 9 three degrees
  // of elevation are only 0.3 of a row, so most numbers must move. SVs 10 to 33 all have two
  // digits.
  for (int i = 0; i < 24; ++i) sky.push_back(sat(10 + i, 40.0f + 2.5f * (i % 6), 20.0f + 3.0f * (i / 6)));
  for (const auto& [w, h] : {std::pair{kWidth, kHeight}, std::pair{120, 40}}) {
    const SkyCells cells = monitor::skyChartCells(sky, {}, w, h);
    int numbers = 0;
    for (int y = 0; y < h; ++y) {
      int run = 0;
      for (int x = 0; x < w; ++x) {
        // The run restarts at each cell that is not a digit, so two numbers without a gap would
        // reach 3 or more.
        run = std::isdigit(static_cast<unsigned char>(cells.at(x, y).ch)) ? run + 1 : 0;
        EXPECT_LE(run, 2) << "row " << y << " of " << w << " by " << h << ": " << cells.row(y);
        // Counted when the run reaches exactly 2, so a two-digit number counts once.
        numbers += run == 2;
      }
    }
    // Every one placed (the panel's digits aside).
    EXPECT_GE(numbers, 24) << w << " by " << h;
  }
}

TEST(SkyChart, SatellitesWithoutADirectionStayOffTheChart) {
  // One direction lacks a valid azimuth and another a finite elevation; either is enough to keep a
  // satellite off the chart. The panel still shows the 3 seen, since that count comes from the
  // summary.
  const std::vector<SkySatellite> sky = {sat(1, NAN, 10), sat(2, 10, INFINITY), sat(3, 0, 90)};
  const SkyCells cells = monitor::skyChartCells(sky, {3, 0, 0, 0, 0, 0}, kWidth, kHeight);
  int digits = 0;
  // Column 51 holds the letter E and the panel starts at 54, so stopping at 52 counts the chart's
  // digits alone.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < 52; ++x) digits += std::isdigit(static_cast<unsigned char>(cells.at(x, y).ch)) != 0;
  EXPECT_EQ(digits, 2) << "only SV 3";
  expectTexts(cells, {{31, 10, "03", N}, {54, 1, "Seen       3", N}});
}

TEST(SkyChart, HorizonAndRingsAreClosedCircles) {
  const SkyCells cells = monitor::skyChartCells({}, {}, kWidth, kHeight);
  // The octal escapes are single bytes of the PC character set: one mark for the zenith, one for
  // the horizon and one for the two inner rings. Those rings lie 6 and 3 rows from the centre, or
  // 12 and 6 columns.
  expectTexts(cells, {{31, 10, "\305", N},
                      {31, 1, "\371", N}, {49, 10, "\371", N}, {31, 19, "\371", N}, {13, 10, "\371", N},
                      {31, 4, "\372", N}, {43, 10, "\372", N}, {31, 7, "\372", N}, {37, 10, "\372", N}});
  // Every row of the horizon has its two sides, and nothing lies outside it
  // but the compass letters.
  for (int y = 1; y <= 19; ++y) {
    const std::string row = cells.row(y).substr(0, 52);
    const std::size_t first = row.find('\371');
    const std::size_t last = row.rfind('\371');
    // This has to stop the test, since a failed search returns npos, which would satisfy the
    // second comparison below.
    ASSERT_NE(first, std::string::npos) << "row " << y;
    EXPECT_LE(first, 31u) << row;
    EXPECT_GE(last, 31u) << row;
  }
  // Row 0 lies above the circle: 31 blanks, the N over the zenith's column and 20 blanks make up
  // the 52 columns.
  EXPECT_EQ(cells.row(0).substr(0, 52), std::string(31, ' ') + "N" + std::string(20, ' '));
}

TEST(SkyChart, PanelShowsCountsAndDilutions) {
  // The summary's fields are seen, used, PDOP, HDOP, VDOP and TDOP, in that order. Dilutions show
  // two decimals, so 1.5749 becomes 1.57.
  const SkyCells cells = monitor::skyChartCells({}, {9, 6, 1.854f, 0.98f, 1.5749f, 123.0f}, kWidth, kHeight);
  expectTexts(cells, {{54, 1, "Seen       9", N},
                      {54, 2, "Used       6", N},
                      {54, 3, "            ", N},
                      {54, 4, "PDOP    1.85", N},
                      {54, 5, "HDOP    0.98", N},
                      {54, 6, "VDOP    1.57", N},
                      {54, 7, "TDOP  123.00", N},
                      {54, 9, "nn", H},
                      {56, 9, " in fix", N}});
  // A dilution too wide for its field shows stars, not a longer line.
  const SkyCells wide = monitor::skyChartCells({}, {0, 0, 1e6f, NAN, 0, 0}, kWidth, kHeight);
  // The number field is six columns wide, enough for 123.00 but not for 1000000.00. A dilution
  // that is not a number leaves its field blank, so the line keeps its 12 columns.
  expectTexts(wide, {{54, 4, "PDOP  ******", N}, {54, 5, "HDOP        ", N}});
}

TEST(SkyChart, EveryCellIsOneCharacterOnTheTerminal) {
  // wcswidth() depends on the locale and returns -1 for a character that the locale cannot print,
  // so a UTF-8 one has to be set first.
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  std::vector<SkySatellite> sky;
  // Every other satellite is used, so both roles are drawn, at elevations from 7 to 84 degrees.
  for (int sv = 1; sv <= 12; ++sv) sky.push_back(sat(sv, 30.0f * sv, 7.0f * sv, sv % 2 == 0));
  const SkyCells cells = monitor::skyChartCells(sky, {12, 6, 1, 2, 3, 4}, kWidth, kHeight);
  ASSERT_EQ(cells.width(), kWidth);
  ASSERT_EQ(cells.height(), kHeight);
  for (int y = 0; y < kHeight; ++y) {
    const std::string row = cells.row(y);
    ASSERT_EQ(row.size(), static_cast<std::size_t>(kWidth));
    const std::wstring shown = pc_to_wide(row);
    // The row has one byte per cell, so a total width equal to the cell count means that no
    // character is double-width or without width.
    EXPECT_EQ(wcswidth(shown.c_str(), shown.size()), kWidth) << "row " << y << ": " << pc_to_utf8(row);
  }
  std::setlocale(LC_CTYPE, "C");
}

// A radius r takes 2r + 3 rows with the N and S lines, and 4r + 5 columns with W and E. Radius 15
// needs 33 of the 34 rows, while 16 would need 35. In the 40-column view the gap and panel take
// 14, which leaves 26: enough for radius 5 with 25 columns, but not for 6 with 29.
TEST(SkyChart, GrowsWithTheView) {
  // 120 by 38 terminal: the view's interior is 118 by 34, the radius 15.
  const std::vector<SkySatellite> sky = {sat(5, 0, 90), sat(12, 90, 0), sat(7, 0, 0)};
  const monitor::SkyLayout l = monitor::skyLayout(118, 34);
  ASSERT_TRUE(l.chart);
  EXPECT_EQ(l.radius, 15);
  // Block of 65 + 2 + 12 columns centred in 118: from column 19.
  EXPECT_EQ(l.centre, (tv::TPoint{51, 16}));
  const SkyCells cells = monitor::skyChartCells(sky, {3, 0, 0, 0, 0, 0}, 118, 34);
  expectTexts(cells, {{51, 16, "05", N},
                      {81, 16, "12E", N},
                      {51, 0, "N", N},
                      {51, 1, "07", N},
                      {51, 32, "S", N},
                      {19, 16, "W", N},
                      {51, 11, "\372", N},  // 60 degrees: 5 rows up
                      {51, 6, "\372", N},   // 30 degrees: 10 rows up
                      {86, 1, "Seen       3", N}});
  // A wide but low view: the height sets the radius.
  EXPECT_EQ(monitor::skyLayout(200, 21).radius, 9);
  // A narrow but tall one: the width.
  EXPECT_EQ(monitor::skyLayout(40, 60).radius, 5);
}

TEST(SkyChart, TooSmallForAChartShowsThePanelOrNothing) {
  // The smallest view that still gets a chart must yield exactly the smallest radius, which ties
  // the three constants together.
  const monitor::SkyLayout fits = monitor::skyLayout(monitor::kSkyMinWidth, monitor::kSkyMinHeight);
  EXPECT_TRUE(fits.chart);
  EXPECT_EQ(fits.radius, monitor::kSkyMinRadius);
  const std::vector<SkySatellite> one = {sat(5, 0, 90)};
  // Without a chart the panel moves to the top left corner, so its lines start at row 0 and the
  // last one, row 9 beside a chart, is row 8. That just fits the 9 rows.
  const SkyCells panel = monitor::skyChartCells(one, {1, 0, 0, 0, 0, 0}, 20, 9);
  EXPECT_FALSE(monitor::skyLayout(20, 9).chart);
  expectTexts(panel, {{0, 0, "Seen       1", N}, {0, 8, "nn", H}});
  // Too small even for the panel: the grid keeps its size and stays blank.
  const SkyCells tiny = monitor::skyChartCells(one, {1, 0, 0, 0, 0, 0}, 5, 3);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(tiny.row(y), "     ");
  // A negative width is treated as zero.
  EXPECT_EQ(monitor::skyChartCells({}, {}, -4, 0).width(), 0);
}

TEST(SkyChart, FromTheCycleRecordsAndTheSelection) {
  TrackingStatusRecord tracked[3]{};
  tracked[0].sv = 5;
  tracked[0].azimuth = 1.5f;
  tracked[0].elevation = 0.25f;
  tracked[1].sv = 12;
  tracked[2].sv = 30;
  SatelliteSelectionRecord selection{};
  selection.mode = 0x24;  // 3D, two SVs
  // The selection lists its SVs in another order than the tracking records, so the used flag can
  // only come out right if it is matched by SV number and not by position.
  selection.sv[0] = 12;
  selection.sv[1] = 5;
  selection.pdop = 2.5f;
  selection.hdop = 1.5f;
  selection.vdop = 1.25f;
  selection.tdop = 0.75f;
  const std::vector<SkySatellite> sky = monitor::skySatellites(tracked, selection);
  ASSERT_EQ(sky.size(), 3u);
  EXPECT_EQ(sky[0].sv, 5);
  EXPECT_FLOAT_EQ(sky[0].azimuth, 1.5f);
  EXPECT_FLOAT_EQ(sky[0].elevation, 0.25f);
  EXPECT_TRUE(sky[0].used);
  EXPECT_TRUE(sky[1].used);
  // SV 30 is tracked but not in the selection, so it is seen without being used.
  EXPECT_FALSE(sky[2].used);
  // The seen count is handed in by the caller, while the used count and the dilutions come from
  // the selection.
  const SkySummary s = monitor::skySummary(3, selection);
  EXPECT_EQ(s.seen, 3);
  EXPECT_EQ(s.used, 2);
  EXPECT_FLOAT_EQ(s.pdop, 2.5f);
  EXPECT_FLOAT_EQ(s.tdop, 0.75f);
}

}  // namespace
