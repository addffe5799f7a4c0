// Time and coordinate conversions against hand-checked cases.
// Packed record fields are read with a leading + (a copy): gtest binds its
// arguments by reference, which a packed field's alignment does not allow.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "sensor/convert.h"

namespace {

constexpr double kDeg = GPS_RAD_PER_DEG;

// The weekday is taken as given and not worked out from the date. Most cases leave it at 0 even
// when the day is no Sunday, so a conversion that trusted it would give a wrong time of week.
DateTimeRecord date(int y, int m, int d, int hh = 0, int mm = 0, float ss = 0, uint8_t dow = 0) {
  DateTimeRecord r{};
  r.year = static_cast<int16_t>(y);
  r.month = static_cast<int16_t>(m);
  r.day = static_cast<int16_t>(d);
  r.time = {static_cast<int16_t>(hh), static_cast<int16_t>(mm), ss, dow};
  return r;
}

void expect_date(const DateTimeRecord& r, int y, int m, int d) {
  EXPECT_EQ(+r.year, y);
  EXPECT_EQ(+r.month, m);
  EXPECT_EQ(+r.day, d);
}

void expect_time(const TimeOfDay& t, int hh, int mm, double ss, int dow) {
  EXPECT_EQ(+t.hours, hh);
  EXPECT_EQ(+t.minutes, mm);
  // The tolerance allows for float seconds: near the end of a week a float moves in steps of 1/16
  // s.
  EXPECT_NEAR(+t.seconds, ss, 1e-3);
  EXPECT_EQ(+t.day, dow);
}

TEST(TimeOfDay, SecondsIntoTheWeek) {
  struct Case {
    const char* legend;
    float t;
    int hh, mm;
    double ss;
    // Days count from Sunday as 0. 3661.25 s is 3600 + 60 + 1.25, so 01:01:01.25. 59.7 must stay
    // in minute 0: rounding the seconds before the minute is taken would give minute 1. A value
    // that is not a number gives midnight on Sunday.
    int dow;
  } cases[] = {
      {"start of week", 0.0f, 0, 0, 0.0, 0},
      {"last second of the week", 604799.0f, 23, 59, 59.0, 6},
      {"Monday midnight", 86400.0f, 0, 0, 0.0, 1},
      {"fractions kept", 3661.25f, 1, 1, 1.25, 0},
      {"minute agrees with the seconds", 59.7f, 0, 0, 59.7, 0},
      {"last half second of the day", 86399.5f, 23, 59, 59.5, 0},
      {"Wednesday noon", 3 * 86400.0f + 43200.0f, 12, 0, 0.0, 3},
      {"not a number", std::numeric_limits<float>::quiet_NaN(), 0, 0, 0.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TimeOfDay t{};
    gps_time_of_day(&t, c.t);
    expect_time(t, c.hh, c.mm, c.ss, c.dow);
  }
}

TEST(Calendar, WeekToDate) {
  // Week 0 starts on 6 January 1980. 52 weeks are 364 days and 1980 has 366, hence 4 January 1981.
  // Week 2048 must not fall back to week 0, and a negative week counts back from day 0.
  struct Case {
    const char* legend;
    int16_t week;
    float t;
    int y, m, d;
  } cases[] = {
      {"GPS day 0", 0, 0.0f, 1980, 1, 6},
      {"week 627", 627, 0.0f, 1992, 1, 12},
      {"week 52", 52, 0.0f, 1981, 1, 4},
      {"Saturday of week 0", 0, 604799.0f, 1980, 1, 12},
      {"week 2048 (10-bit rollover)", 2048, 0.0f, 2019, 4, 7},
      {"after the old year table: 2026", 2400, 0.0f, 2026, 1, 4},
      {"leap day 2024", 2303, 4 * 86400.0f, 2024, 2, 29},
      {"week before day 0", -1, 0.0f, 1979, 12, 30},
      {"last 16-bit week", 32767, 6 * 86400.0f, 2608, 1, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    DateTimeRecord r{};
    gps_week_to_date(&r, c.week, c.t);
    expect_date(r, c.y, c.m, c.d);
  }
}

TEST(Calendar, UtcDateTimeTakesTheOffsetAcrossTheWeek) {
  DateTimeRecord r{};
  // 3 s into week 10 less an offset of 7 s is 4 s before the week begins: Saturday of week 9 at
  // 23:59:56.
  r.gps = {3.0f, 10, 7.0f};
  // Source and destination are the same record, so the GPS time has to survive the writing of date
  // and time.
  gps_utc_date_time(&r, &r);  // in place
  expect_date(r, 1980, 3, 15);  // Saturday of week 9
  expect_time(r.time, 23, 59, 56.0, 6);
  EXPECT_EQ(+r.gps.week, 10);  // the source's GPS time is kept as it was

  DateTimeRecord src{};
  // 43200.5 - 18 = 43182.5 s, which is 11:59:42.5 on the Sunday the week starts with.
  src.gps = {43200.5f, 2399, 18.0f};
  DateTimeRecord dst{};
  gps_utc_date_time(&dst, &src);
  expect_date(dst, 2025, 12, 28);
  expect_time(dst.time, 11, 59, 42.5, 0);
}

TEST(Calendar, DateTimeToGps) {
  struct Case {
    const char* legend;
    DateTimeRecord in;
    int week;
    // Whole days since Sunday times 86400, plus the time of day: 12:34:56.5 is 45296.5 s. A date
    // past week 32767 is held at the last day of that week, hence 6 * 86400.
    double tow;
  } cases[] = {
      {"week 627", date(1992, 1, 12), 627, 0.0},
      {"Thursday 2026-01-01 12:34:56.5", date(2026, 1, 1, 12, 34, 56.5f), 2399, 4 * 86400.0 + 45296.5},
      {"leap day 2024", date(2024, 2, 29, 1, 0, 0), 2303, 4 * 86400.0 + 3600.0},
      {"day before GPS day 0", date(1980, 1, 5, 23, 59, 59), -1, 6 * 86400.0 + 86399.0},
      {"beyond a 16-bit week: nearest week", date(2700, 1, 1), 32767, 6 * 86400.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // 42 is a marker: the conversion fills week and time of week and must leave the offset to the
    // caller.
    GpsTimeRecord g{0, 0, 42.0f};
    gps_date_time_to_gps(&g, &c.in);
    EXPECT_EQ(+g.week, +c.week);
    // At about 390000 s a float moves in steps of 1/32 s, so rounding alone can be off by 1/64 s;
    // 0.02 covers that.
    EXPECT_NEAR(+g.time_of_week, +c.tow, 0.02);
    EXPECT_EQ(+g.utc_offset, 42.0f);  // not written
  }
}

TEST(Calendar, DateAndGpsTimeRoundTripEveryYear) {
  for (int y = 1980; y <= 2200; ++y) {
    // January and February lie before a leap day, March and December after it. The range takes in
    // 2000, a leap year, and 2100 and 2200, which are not.
    for (int m : {1, 2, 3, 12}) {
      const int d = m == 2 ? 28 : 1;
      SCOPED_TRACE(testing::Message() << y << "-" << m << "-" << d);
      DateTimeRecord in = date(y, m, d, 6, 0, 0);
      // Starts on GPS day 0, as 1 January 1980 lies before it.
      if (y == 1980 && m == 1) in.day = 6;
      GpsTimeRecord g{};
      gps_date_time_to_gps(&g, &in);
      DateTimeRecord out{};
      gps_week_to_date(&out, g.week, g.time_of_week);
      expect_date(out, in.year, in.month, in.day);
    }
  }
}

// The return value is the change of day, -1, 0 or 1 in these cases, which the caller needs to
// correct the date.
TEST(Offsets, TimeOfDay) {
  struct Case {
    const char* legend;
    TimeOfDay in;
    // Hours and minutes each carry the sign: -5:30 is {-5, -30}. 03:10 less 5:30 is 2:20 before
    // midnight, so 21:40 on the day before. The weekday wraps between 6 and 0 in both directions.
    TimeOffset off;
    int change;
    int hh, mm, dow;
  } cases[] = {
      {"-5:30 on 03:10 goes back a day", {3, 10, 7.0f, 3}, {-5, -30}, -1, 21, 40, 2},
      {"+1:00 on Saturday 23:30", {23, 30, 7.0f, 6}, {1, 0}, 1, 0, 30, 0},
      {"-0:30 on Sunday 00:10", {0, 10, 0.0f, 0}, {0, -30}, -1, 23, 40, 6},
      {"+0:45 within the day", {10, 20, 0.0f, 2}, {0, 45}, 0, 11, 5, 2},
      {"+23:59 on 00:01", {0, 1, 0.0f, 4}, {23, 59}, 1, 0, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TimeOfDay out{};
    EXPECT_EQ(gps_offset_time_of_day(&out, &c.in, &c.off), c.change);
    // The seconds are passed through, as offsets are whole minutes.
    expect_time(out, c.hh, c.mm, c.in.seconds, c.dow);
  }
}

TEST(Offsets, DateAddDays) {
  struct Case {
    const char* legend;
    DateTimeRecord in;
    // Only steps of one day or none are covered here, which is what an offset below 24 hours can
    // cause. The source record is const and the result goes to another one.
    int16_t change;
    int y, m, d;
  } cases[] = {
      {"into a leap day", date(1992, 2, 28), 1, 1992, 2, 29},
      {"back to a leap day", date(1992, 3, 1), -1, 1992, 2, 29},
      {"new year", date(1991, 12, 31), 1, 1992, 1, 1},
      {"old year", date(1992, 1, 1), -1, 1991, 12, 31},
      {"2100 is no leap year", date(2100, 2, 28), 1, 2100, 3, 1},
      {"2000 is a leap year", date(2000, 2, 28), 1, 2000, 2, 29},
      {"end of a 30-day month", date(2026, 4, 30), 1, 2026, 5, 1},
      {"no change", date(2026, 12, 22), 0, 2026, 12, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    DateTimeRecord out{};
    gps_date_add_days(&out, &c.in, c.change);
    expect_date(out, c.y, c.m, c.d);
  }
}

TEST(Offsets, UtcAndLocalAreInverse) {
  const TimeOffset off{-5, -30};
  DateTimeRecord r = date(2026, 1, 1, 3, 10, 12.5f, 4);
  // Both directions work in place. Going west crosses midnight and the new year, so date and
  // weekday have to move together; the way back must restore all of them.
  gps_utc_to_local(&r, &r, &off);
  expect_date(r, 2025, 12, 31);
  expect_time(r.time, 21, 40, 12.5, 3);
  gps_local_to_utc(&r, &r, &off);
  expect_date(r, 2026, 1, 1);
  expect_time(r.time, 3, 10, 12.5, 4);
}

TEST(Angles, RadiansToDegreesAndMinutes) {
  struct Case {
    const char* legend;
    double degrees;
    int deg;
    // Degrees are cut towards zero and the minutes keep the sign, so -100.25 is -100 and -15.
    // Below one degree the minutes are the only place left for the sign.
    double min;
  } cases[] = {
      {"-0.5 degrees: sign in the minutes", -0.5, 0, -30.0},
      {"45.5 degrees", 45.5, 45, 30.0},
      {"-100.25 degrees", -100.25, -100, -15.0},
      {"zero", 0.0, 0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    DegMin dm{};
    gps_rad_to_degmin(&dm, c.degrees * kDeg);
    EXPECT_EQ(+dm.degrees, +c.deg);
    EXPECT_NEAR(+dm.minutes, +c.min, 1e-6);
  }
}

// Rounding can bring the minutes to 60: 59.99999 at four places is 60.0000, which has to become
// the next degree with 0 minutes. The carry goes away from zero, so -9 turns into -10.
TEST(Angles, RoundingForDisplayCarriesIntoTheDegrees) {
  struct Case {
    const char* legend;
    DegMin in;
    int deg;
    double min;
  } cases[] = {
      {"just below 10 degrees", {9, 59.99999}, 10, 0.0},
      {"just above -10 degrees", {-9, -59.99999}, -10, 0.0},
      {"below one degree keeps the sign in the minutes", {0, -30.0}, 0, -30.0},
      {"rounds to four places", {45, 30.00004}, 45, 30.0},
      {"nothing to carry", {123, 12.34567}, 123, 12.3457},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    DegMin out{};
    gps_degmin_round(&out, &c.in, 4);
    EXPECT_EQ(+out.degrees, +c.deg);
    EXPECT_NEAR(+out.minutes, +c.min, 1e-9);
  }
  DegMin ten{};
  // -10 degrees taken through radians may come out a hair short, as -9 degrees and nearly -60
  // minutes. The rounding, done in place, has to give -10 and 0 either way.
  gps_rad_to_degmin(&ten, -10.0 * kDeg);
  gps_degmin_round(&ten, &ten, 4);
  EXPECT_EQ(+ten.degrees, -10);
  EXPECT_NEAR(+ten.minutes, 0.0, 1e-9);
}

TEST(Angles, PositionDisplayInPlaceAndCopied) {
  PositionDisplayRecord r{};
  r.position.latitude = -0.5 * kDeg;
  r.position.longitude = 12.25 * kDeg;
  // One day and 3723 s: Monday, and 3600 + 120 + 3 gives 01:02:03.
  r.position.time_of_fix = 86400.0f + 3723.0f;
  // The source lies inside the destination record, so it must not be cleared or overwritten before
  // it has been read.
  gps_position_display(&r, &r.position);
  EXPECT_EQ(+r.latitude.degrees, 0);
  EXPECT_NEAR(+r.latitude.minutes, -30.0, 1e-6);
  EXPECT_EQ(+r.longitude.degrees, 12);
  EXPECT_NEAR(+r.longitude.minutes, 15.0, 1e-6);
  expect_time(r.time_of_fix, 1, 2, 3.0, 1);

  PositionDisplayRecord other{};
  // Here the source belongs to another record, whose position has to be copied along with the
  // converted fields.
  gps_position_display(&other, &r.position);
  EXPECT_EQ(+other.position.altitude, +r.position.altitude);
  EXPECT_EQ(+other.longitude.degrees, 12);
}

// The memory is a member, so the runs within one test build on each other; gtest makes a new
// fixture, and thus an empty memory, for each test.
class CourseSpeed : public testing::Test {
 protected:
  CourseSpeedRecord run(float east, float north) {
    CourseSpeedRecord r{};
    // 7200 s into the week gives the 02:00:00 on Sunday expected below.
    r.velocity = {east, north, 0, 0, 7200.0f};
    gps_course_speed(&r, &r.velocity, &memory);
    return r;
  }
  CourseMemory memory;
};

TEST_F(CourseSpeed, CourseFromVelocity) {
  struct Case {
    const char* legend;
    float e, n;
    double speed, course;
  };
  // The order of the rows matters, since a slow row expects the course of the row before it. The
  // course runs clockwise from north, so east 3 and north 4 give atan(3/4) = 36.8699 degrees.
  const std::vector<Case> cases108 = {
      {"3-4-5", 3.0f, 4.0f, 5.0, 36.8699},
      {"slow: previous course kept", 0.3f, 0.4f, 0.5, 36.8699},
      {"due west", -10.0f, 0.0f, 10.0, 270.0},
      {"standing still: kept", 0.0f, 0.0f, 0.0, 270.0},
      {"due south", 0.0f, -6.0f, 6.0, 180.0},
  };
  // In this edition nothing is carried over: a slow velocity has its own course, 180 + 53.1301 for
  // south-west, and standing still gives 0.
  const std::vector<Case> cases106 = {
      {"3-4-5", 3.0f, 4.0f, 5.0, 36.8699},
      {"slow: course at any speed", -0.4f, -0.3f, 0.5, 233.1301},
      {"standing still: 0", 0.0f, 0.0f, 0.0, 0.0},
      {"due west", -10.0f, 0.0f, 10.0, 270.0},
  };
  for (const Case& c : fd::kEdition106 ? cases106 : cases108) {
    SCOPED_TRACE(c.legend);
    const CourseSpeedRecord r = run(c.e, c.n);
    EXPECT_NEAR(+r.speed, +c.speed, 1e-5);
    EXPECT_NEAR(+r.true_course, +c.course, 1e-3);
    // The magnetic course starts out equal to the true one; the correction is a separate call,
    // gps_magnetic_course.
    EXPECT_EQ(+r.magnetic_course, +r.true_course);
    expect_time(r.time_of_fix, 2, 0, 0.0, 0);
  }
}

TEST_F(CourseSpeed, ZeroBeforeAnyMovement) {
  // Too slow for a course and none remembered, so 0; the other edition computes 45 from the equal
  // components.
  EXPECT_EQ(run(0.1f, 0.1f).true_course, fd::kEdition106 ? 45.0f : 0.0f);
}

TEST_F(CourseSpeed, EachMemoryHoldsOnlyTheCoursesGivenToIt) {
  run(-10.0f, 0.0f);  // due west
  CourseMemory other;
  CourseSpeedRecord slow{};
  slow.velocity = {0.3f, 0.4f, 0, 0, 7200.0f};
  gps_course_speed(&slow, &slow.velocity, &other);
  EXPECT_NEAR(+slow.true_course, fd::kEdition106 ? 36.8699 : 0.0, 1e-3) << "a fresh memory knows no course";
  // The fixture's memory still holds 270 from the first run, untouched by the call with `other`.
  EXPECT_NEAR(+run(0.3f, 0.4f).true_course, fd::kEdition106 ? 36.8699 : 270.0, 1e-3);
}

TEST(Magnetic, CourseFromTheGrid) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* legend;
    double lat, lon;  // degrees
    float true_course;
    // Magnetic course is true course minus variation: 5 - (-9) = 14. 355 + 9 = 364 is reduced to
    // 4, while exactly 360 stays; 10 - 20 = -10 becomes 350. Outside the latitude limits, or
    // without a usable latitude, the answer is -90, which no reduced course can be.
    double magnetic;
  } cases[] = {
      {"0/0: variation -9", 0, 0, 5.0f, 14.0},
      {"exactly 360 stays", 0, 0, 351.0f, 360.0},
      {"above 360 is reduced", 0, 0, 355.0f, 4.0},
      {"below 0 gets 360", 40, -10, 3.0f, 10.0},  // variation -7: 3 + 7 = 10
      {"east variation", 50, 210, 10.0f, 350.0},  // grid +20 at 50N 210E
      {"at the latitude limit", 79.9995, 0, 0.0f, 13.0 - 0.0005 * 0.4},
      {"beyond the limit", 80.0, 0, 10.0f, -90.0},
      {"south of the limit", -85.0, 0, 10.0f, -90.0},
      {"latitude not a number", nan, 0, 10.0f, -90.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    CourseSpeedRecord r{};
    r.true_course = c.true_course;
    // Latitude first, then longitude, both in radians.
    const double ll[2] = {c.lat * kDeg, c.lon * kDeg};
    gps_magnetic_course(&r, ll);
    EXPECT_NEAR(+r.magnetic_course, +c.magnetic, 2e-3);
  }
}

TEST(Magnetic, VariationInterpolatesAndWraps) {
  struct Case {
    const char* legend;
    double lat, lon;  // degrees
    // Grid points are 10 degrees apart and values between them are interpolated: the centre of a
    // cell is the mean of its four corners, -24 / 4 = -6. Longitudes wrap, so -5 and 355 are the
    // same place and 365 equals 5. Latitudes do not wrap; beyond the grid the edge row applies.
    double variation;  // degrees
  } cases[] = {
      {"grid point 40N 10W", 40, -10, -7.0},
      {"grid point 80S 0", -80, 0, -21.0},
      {"centre of a cell", 5, 5, (-9 - 6 - 6 - 3) / 4.0},
      {"between 350E and 0", 0, 355, (-13 - 9) / 2.0},
      {"between 10W and 0 given west", 0, -5, (-13 - 9) / 2.0},
      {"a longitude past a full turn", 5, 365, (-9 - 6 - 6 - 3) / 4.0},
      {"north of the grid: edge row", 85, 0, -13.0},
      {"longitude not a number: 0", 0, std::numeric_limits<double>::quiet_NaN(), -9.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const double ll[2] = {c.lat * kDeg, c.lon * kDeg};
    // A start value none of the cases expects, so a call that wrote nothing would fail.
    double v = 99;
    gps_magnetic_variation(ll, &v);
    // The variation comes back in radians, hence the division.
    EXPECT_NEAR(v / kDeg, +c.variation, 1e-6);
  }
}

TEST(Names, DaysOfTheWeek) {
  EXPECT_STREQ(gps_day_name(0), "SUN");
  EXPECT_STREQ(gps_day_name(6), "SAT");
  // One past the last day must give a placeholder text, not read beyond the table of names.
  EXPECT_STREQ(gps_day_name(7), "???");
}

}  // namespace
