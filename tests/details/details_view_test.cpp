// The details window's values and cells: units, angles, the date of a fix
// in either time scale and across the week's end, the satellites of a
// cycle, the layout at two widths, and the line's rates.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/monitor/details_view.h"
#include "platform/edition.h"

namespace {

using monitor::DetailsSatellite;
using monitor::HeightDatum;
using monitor::Role;
using monitor::Units;

// Degrees times this give the radians that the text functions and records take, so the tables
// below can be written in degrees.
constexpr double kRad = 0.017453292519943295;

// Each row's text is computed while the table is built; the loop then compares it. The escape \370
// ends after three octal digits, so in "33\37030'" the 30 is already the minutes. Seconds carry
// over: 9.999999 degrees is 0.0036" short of 10 and would round to 59'60.00", so the whole angle
// moves up to 10 degrees.
TEST(DetailsText, ValuesInEachUnit) {
  struct Row {
    const char* legend;
    std::string got;
    std::string expected;
  };
  // clang-format off
  const Row rows[] = {
      {"latitude decimal",     monitor::decimalDegreesText(-33.5 * kRad, true),    "-33.500000\370"},
      {"longitude decimal",    monitor::decimalDegreesText(151.25 * kRad, false),  "151.250000\370"},
      {"latitude DMS",         monitor::dmsText(-33.5 * kRad, true),               "33\37030'00.00\" S"},
      {"longitude DMS",        monitor::dmsText(151.25 * kRad, false),             "151\37015'00.00\" E"},
      {"a small west angle",   monitor::dmsText(-7.000008 * kRad, false),          "  7\37000'00.03\" W"},
      {"seconds never round to 60", monitor::dmsText(9.999999 * kRad, true),       "10\37000'00.00\" N"},
      {"not a number",         monitor::dmsText(NAN, true),                        ""},
      {"height HAE metric",    monitor::heightText(100, HeightDatum::kEllipsoid, Units::kMetric),
                               "100.0 m above ellipsoid (HAE)"},
      {"height MSL imperial",  monitor::heightText(100, HeightDatum::kSeaLevel, Units::kImperial),
                               "328.1 ft above sea level (MSL)"},
      {"height, no options",   monitor::heightText(-12.25, HeightDatum::kUnknown, Units::kNautical),
                               "-12.2 m, datum not reported"},
      {"speed metric",         monitor::groundSpeedText(10, Units::kMetric),       "36.0 km/h"},
      {"speed imperial",       monitor::groundSpeedText(10, Units::kImperial),     "22.4 mph"},
      {"speed nautical",       monitor::groundSpeedText(10, Units::kNautical),     "19.4 kn"},
      {"climb metric",         monitor::climbText(0.5, Units::kMetric),            "+0.50 m/s"},
      {"climb imperial",       monitor::climbText(0.5, Units::kImperial),          "+98.4 ft/min"},
      {"sink nautical",        monitor::climbText(-1.25, Units::kNautical),        "-1.25 m/s"},
      {"a hair of sinking is no climb", monitor::climbText(-0.004, Units::kMetric), "+0.00 m/s"},
      {"line",                 monitor::lineSettingsText({"", 9600, 8, 1, 1}),     "9600 8O1"},
      {"line even, 2 stops",   monitor::lineSettingsText({"", 4800, 7, 2, 2}),     "4800 7E2"},
  };
  // clang-format on
  for (const Row& r : rows) EXPECT_EQ(r.got, r.expected) << r.legend;
  // Two groups of five numbers: major, minor, month, day and a two-digit year. The year needs a
  // century: 96 becomes 1996 and 3 becomes 2003.
  const SoftwareVersionRecord version{{1, 8, 6, 12, 96, 2, 5, 5, 30, 3}};
  EXPECT_EQ(monitor::versionText(version, 0), "1.08 1996-06-12");
  EXPECT_EQ(monitor::versionText(version, 1), "2.05 2003-05-30");
  // The units form a closed cycle, so three switches lead back to where they started.
  EXPECT_EQ(monitor::nextUnits(Units::kMetric), Units::kImperial);
  EXPECT_EQ(monitor::nextUnits(Units::kImperial), Units::kNautical);
  EXPECT_EQ(monitor::nextUnits(Units::kNautical), Units::kMetric);
}

// The two records differ only in bit 0x04 of the first byte: clear means ellipsoid, set means sea
// level. Without a record the datum stays unknown instead of falling back to either.
TEST(DetailsText, TheIoOptionsSayTheDatum) {
  EXPECT_EQ(monitor::heightDatum(std::nullopt), HeightDatum::kUnknown);
  EXPECT_EQ(monitor::heightDatum(IoOptionsRecord{{0x02, 0x00, 0x03, 0x00}}), HeightDatum::kEllipsoid);
  EXPECT_EQ(monitor::heightDatum(IoOptionsRecord{{0x06, 0x00, 0x03, 0x00}}), HeightDatum::kSeaLevel);
}

TEST(DetailsText, DateOfAFixInEitherTimeScaleAndAcrossTheWeekEnd) {
  // 2024-03-01 12:00:00 UTC is GPS week 2303, 475218 s (18 s ahead).
  const IoOptionsRecord utc{{0x02, 0x00, 0x03, 0x00}};
  // Differs from utc in the lowest bit of the third byte: set, the fix is stamped in UTC; clear,
  // in GPS time.
  const IoOptionsRecord gps{{0x02, 0x00, 0x02, 0x00}};
  struct Case {
    const char* legend;
    // Seconds into a week, without a week number; the week has to come from the report.
    float timeOfFix;
    GpsTimeRecord report;
    // Without options the nearer scale is taken. The report 475220 is 475202 in UTC, so a stamp of
    // 475200 lies 2 s from UTC and 20 s from GPS time, while 475218 lies 16 s from UTC and 2 s
    // from GPS time.
    std::optional<IoOptionsRecord> options;
    const char* expected;
  };
  // clang-format off
  const Case cases[] = {
      {"stamped UTC, as the options ask",      475200, {475218, 2303, 18}, utc, "2024-03-01T12:00:00Z"},
      {"stamped GPS time, as the options say", 475218, {475218, 2303, 18}, gps, "2024-03-01T12:00:00Z"},
      {"no options: UTC is nearer the report", 475200, {475220, 2303, 18}, std::nullopt, "2024-03-01T12:00:00Z"},
      {"no options: GPS time is nearer",       475218, {475220, 2303, 18}, std::nullopt, "2024-03-01T12:00:00Z"},
      {"a UTC fix of the old week, the report in the new one",
                                               604790, {12, 2304, 18}, utc, "2024-03-02T23:59:50Z"},
      {"a fix of the new week, the report in the old one",
                                               5, {604795, 2303, 18}, utc, "2024-03-03T00:00:05Z"},
  };
  // clang-format on
  for (const Case& c : cases) {
    PositionRecord fix{};
    fix.time_of_fix = c.timeOfFix;
    DateTimeRecord when{};
    // The fix gets the week that puts it nearest the report, which need not be the report's own. A
    // UTC stamp of 604790 beside a report 12 s into week 2304 belongs to week 2303; using 2304
    // would date it seven days late.
    ASSERT_TRUE(monitor::fixDateTime(fix, c.report, c.options, &when)) << c.legend;
    EXPECT_EQ(monitor::isoUtcText(when), c.expected) << c.legend;
  }
  PositionRecord fix{};
  DateTimeRecord when{};
  // A negative time in the report makes the call fail, so the result must be tested before the
  // date is used.
  EXPECT_FALSE(monitor::fixDateTime(fix, {-1.0f, 0, 0}, utc, &when)) << "the sensor has no time yet";
  // Local time: the offset moves the date with it.
  ASSERT_TRUE(monitor::fixDateTime(fix, {0, 2304, 18}, gps, &when));  // Sunday 2024-03-03 00:00:00 GPS
  // The stamp 0 is GPS time here, so 18 s come off and the date falls back to Saturday.
  EXPECT_EQ(monitor::isoUtcText(when), "2024-03-02T23:59:42Z");
  // 23:59:42 plus 2 h 30 min passes midnight into the next day. In the negative offset below both
  // parts carry the sign, and 5 h 30 min back stays on the same day.
  EXPECT_EQ(monitor::localTimeText(when, {2, 30}), "2024-03-03 02:29:42 +02:30");
  EXPECT_EQ(monitor::localTimeText(when, {-5, -30}), "2024-03-02 18:29:42 -05:30");
}

// The four DOP values all differ, so a swapped pair shows up in the cells test.
SatelliteSelectionRecord selectionUsing(std::vector<uint8_t> svs) {
  SatelliteSelectionRecord s{};
  s.pdop = 2.5f;
  s.hdop = 1.25f;
  s.vdop = 2.0f;
  s.tdop = 1.0f;
  // Stops at the end of the record's array; slots without a satellite keep the zero from the
  // initialisation.
  for (std::size_t i = 0; i < svs.size() && i < std::size(s.sv); ++i) s.sv[i] = svs[i];
  // The other edition packs the number of satellites into the upper four bits: four of them give
  // 0x44. The shift binds before the OR, and a count above 15 would not fit. Outside a template
  // both branches must compile in either edition.
  if constexpr (fd::kEdition106) s.mode = 4;
  else s.mode = static_cast<uint8_t>(0x04 | svs.size() << 4);
  return s;
}

TEST(DetailsSatellites, TheCycleWithDirectionsOrAListTooLongForIt) {
  const TrackingStatusRecord tracked[] = {{3, {}, 45.0f, 0, 0.5f, 1.0f, {}}, {7, {}, 40.0f, 0, 0.25f, 2.0f, {}}};
  const SatelliteSelectionRecord selection = selectionUsing({7});
  // A cycle of the listen-only run: no level list.
  std::vector<DetailsSatellite> s = monitor::detailsSatellites(tracked, SignalLevelsRecord{}, selection);
  // With an empty level list the rows come from the tracking records, in their order.
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].sv, 3);
  EXPECT_FLOAT_EQ(s[0].azimuth, 1.0f);
  EXPECT_FALSE(s[0].used);
  // The used flag comes from the selection, which names satellite 7 alone.
  EXPECT_TRUE(s[1].used);
  // Thirteen in the list: the cycle asked for none; the two known keep
  // their directions.
  SignalLevelsRecord levels{};
  levels.count = 13;
  // Satellites 1 to 13 with levels 30 to 42, so index i holds satellite i + 1 and each row can be
  // told by its level.
  for (int i = 0; i < 13; ++i) levels.entry[i] = {static_cast<uint8_t>(i + 1), 30.0f + i};
  s = monitor::detailsSatellites(tracked, levels, selection);
  ASSERT_EQ(s.size(), 13u);
  // Once there is a level list, it sets the order: satellite 3 moves from the first row to the
  // third and takes its angles along.
  EXPECT_EQ(s[2].sv, 3);
  EXPECT_FLOAT_EQ(s[2].elevation, 0.5f);
  EXPECT_EQ(s[12].sv, 13);
  EXPECT_FLOAT_EQ(s[12].level, 42.0f);
  // A satellite without a tracking record gets NaN as its direction, which cannot be mistaken for
  // a real angle of zero.
  EXPECT_TRUE(std::isnan(s[12].elevation));
  EXPECT_TRUE(s[6].used);
}

// Texts the cells must hold from (x,y), each all in `role`.
struct Text {
  int x, y;
  const char* text;
  Role role;
};
// The same x serves as an offset into the row's text and as a cell column, so the check relies on
// one byte per cell; the one-byte degree sign keeps to that.
void expectTexts(const monitor::SkyCells& c, std::initializer_list<Text> texts) {
  for (const Text& t : texts) {
    const std::string want = t.text;
    EXPECT_EQ(c.row(t.y).substr(static_cast<std::size_t>(t.x), want.size()), want) << "row " << t.y;
    for (int i = 0; i < static_cast<int>(want.size()); ++i)
      EXPECT_EQ(c.at(t.x + i, t.y).role, t.role) << "row " << t.y << ": " << want;
  }
}
// In the expected tables, labels, headers and the dash for an unknown value are normal; known
// values are highlighted.
constexpr Role N = Role::kNormal;
constexpr Role H = Role::kHighlight;

// The result keeps pointers to both arguments, so the caller's records must outlive it. That is
// why they are passed in and not made here.
monitor::DetailsInput knownInput(PositionDisplayRecord& position, CourseSpeedRecord& velocity) {
  position.position = {-33.5 * kRad, 151.25 * kRad, 100.0, 0, 475200};
  velocity.velocity.f8 = 0.5f;  // up
  velocity.speed = 10;
  velocity.true_course = 123.4f;
  monitor::DetailsInput in;
  in.position = &position;
  in.courseSpeed = &velocity;
  in.gpsTime = GpsTimeRecord{475218, 2303, 18};
  in.ioOptions = IoOptionsRecord{{0x02, 0x00, 0x03, 0x00}};
  in.selection = selectionUsing({3, 7, 9, 12});
  in.health = ReceiverHealthRecord{0, 0x10};
  in.version = SoftwareVersionRecord{{1, 8, 6, 12, 96, 1, 5, 5, 30, 96}};
  in.offset = {1, 0};
  // Elevation equals the satellite's number in degrees, which ties each row to its satellite;
  // azimuth 2.0 rad shows as 114.6. One satellite carries the used flag, while the "4 used" of the
  // fix comes from the selection.
  for (int sv = 1; sv <= 24; ++sv)
    in.satellites.push_back({static_cast<uint8_t>(sv), static_cast<float>(sv * kRad), 2.0f, 40.5f, sv == 3});
  in.line = {"COM2 /dev/pts/4", 9600, 8, 1, 1, true, 873.4, 5.2};
  return in;
}

TEST(DetailsCells, TwoColumnsThenTheSatellitesAtTheFirstSize) {
  PositionDisplayRecord position{};
  CourseSpeedRecord velocity{};
  const monitor::DetailsInput in = knownInput(position, velocity);
  // The header on row 11 leaves rows 12 to 20, nine per column. Satellites run down first, so
  // number 10 opens the second column at x 34. Of 18 places one goes to the count, hence 24 - 17 =
  // 7 more.
  const monitor::SkyCells c = monitor::detailsCells(in, 78, 21);
  // clang-format off
  expectTexts(c, {
      {11, 0, "2024-03-01T12:00:00Z", H},    {11, 1, "2024-03-01 13:00:00 +01:00", H},
      {11, 2, "-33.500000\370  33\37030'00.00\" S", H}, {11, 3, "151.250000\370 151\37015'00.00\" E", H},
      {11, 4, "100.0 m above ellipsoid (HAE)", H},    {11, 5, "36.0 km/h", H}, {11, 6, "123.4\370 true", H},
      {11, 7, "+0.50 m/s", H},
      {53, 0, "3D auto, 4 used", H}, {53, 1, "2.50  1.25", H}, {53, 2, "2.00  1.00", H}, {53, 3, "Doing Fixes", H},
      {53, 4, "flags 0x10", H}, {53, 5, "1.08 1996-06-12", H}, {53, 6, "1.05 1996-05-30", H},
      {53, 7, "9600 8O1", H}, {53, 8, "873 B/s  5.2 packets/s", H}, {11, 9, "COM2 /dev/pts/4", H},
      {0, 12, "  1    1.0\370  114.6\370   40.5     -", H}, {0, 14, "  3    3.0\370  114.6\370   40.5   yes", H},
      {34, 12, " 10   10.0\370  114.6\370   40.5     -", H},
      {0, 0, "UTC        ", N}, {0, 8, "Units      ", N}, {11, 8, "metric  (U switches)", H}, {43, 0, "Fix       ", N},
      {0, 11, "PRN  Elev    Azim    Level  Used", N},
      // 9 rows of two columns: 17 shown, the last place counts the rest.
      {34, 19, " 17", H}, {34, 20, "+ 7 more ", N},
  });
  // clang-format on
}

TEST(DetailsCells, NarrowStacksTheBlocksAndUnknownValuesShowADash) {
  // In 40 columns the second block follows the first: its nine rows start at row 9, which moves
  // the device to row 18 and the satellite header to row 20.
  monitor::DetailsInput in;  // nothing known yet
  in.units = Units::kNautical;
  const monitor::SkyCells c = monitor::detailsCells(in, 40, 30);
  expectTexts(c, {{0, 0, "UTC        -", N}, {0, 8, "Units      ", N}, {11, 8, "nautical", H}, {0, 9, "Fix        -", N},
                  {0, 18, "Device     -", N}, {0, 20, "PRN  Elev    Azim    Level  Used", N},
                  {0, 21, "no satellites yet", N}});
}

TEST(LineRate, BytesAndPacketsPerSecondOverTheLastSeconds) {
  using namespace std::chrono_literals;
  // Time is passed in with each sample, so the test steps the clock by hand and needs no waiting.
  monitor::LineRate rate;
  const auto t0 = monitor::LineRate::Clock::time_point{} + 100s;
  // One sample is only a starting point; a rate needs the difference between two.
  rate.sample(t0, 1000, 10);
  EXPECT_FALSE(rate.known());
  rate.sample(t0 + 500ms, 1400, 12);  // within the second: not kept
  EXPECT_FALSE(rate.known());
  rate.sample(t0 + 1s, 1873, 15);
  ASSERT_TRUE(rate.known());
  // Measured from the first sample: 1873 - 1000 bytes and 15 - 10 packets over one second. The
  // sample at 500 ms plays no part.
  EXPECT_DOUBLE_EQ(rate.bytesPerSecond(), 873);
  EXPECT_DOUBLE_EQ(rate.packetsPerSecond(), 5);
  // Seven seconds on: only the last five count.
  for (int s = 2; s <= 8; ++s) rate.sample(t0 + std::chrono::seconds(s), 1000 + 1000 * s, 10 + 2 * s);
  // From second 3 to second 8 the counts go from 4000 to 9000 bytes and from 16 to 26 packets.
  // Were the 1873 bytes of second 1 still the base, the rate would be about 1018.
  EXPECT_DOUBLE_EQ(rate.bytesPerSecond(), 1000);
  EXPECT_DOUBLE_EQ(rate.packetsPerSecond(), 2);
  // Counts that go back start afresh.
  rate.sample(t0 + 9s, 5, 1);
  // A byte count of 5 after 9000 would give a negative rate, so the older samples are dropped and
  // a second new one is needed.
  EXPECT_FALSE(rate.known());
}

}  // namespace
