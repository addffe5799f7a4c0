// The field formatters shared by the screen, the log and the reports.
#include "sensor/format.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/not_finite.h"

namespace {

using fdtest::kInf, fdtest::kNaN, fdtest::kNaNf;

// The text comes from the magnitude of degrees plus minutes, rounded to four decimals before the
// carry and before the width check. So {9, 59.99996} becomes 60.0000 minutes and shows as 10
// degrees 0.0000', while 59.99994 stays at 59.9999. With two digits the text is 11 characters long
// (2 + 1 + 7 + 1), and so is its row of asterisks; with three it is 12.
TEST(DegMinFormat, WholeDegreesRoundingAndHemisphere) {
  struct Case {
    const char* legend;
    // Both parts carry the sign: 33.5 south is {-33, -30.0}, not {-33, 30.0}.
    DegMin angle;
    int digits;
    const char* text;  // degrees and minutes
    bool negative;     // south or west
  } cases[] = {
      {"5 degrees with minutes a hair below 0 is north", {5, -1e-9}, 2, "05\370 0.0000'", false},
      {"-32 degrees -59.999999' is 33 degrees west", {-32, -59.999999}, 3, "033\370 0.0000'", true},
      {"33.5 south", {-33, -30.0}, 2, "33\37030.0000'", true},
      {"151.25 east", {151, 15.0}, 3, "151\37015.0000'", false},
      {"below one degree the minutes carry the sign", {0, -30.0}, 2, "00\37030.0000'", true},
      {"whole negative degrees, minutes 0", {-5, 0.0}, 3, "005\370 0.0000'", true},
      {"-0 minutes is north", {0, -0.0}, 2, "00\370 0.0000'", false},
      {"a tiny negative angle is south", {0, -1e-9}, 2, "00\370 0.0000'", true},
      {"59.99996 rounds up into the degrees", {9, 59.99996}, 2, "10\370 0.0000'", false},
      {"59.99994 stays", {9, 59.99994}, 2, "09\37059.9999'", false},
      {"99 degrees fit two digits", {99, 59.9999}, 2, "99\37059.9999'", false},
      {"100 degrees do not", {100, 0.0}, 2, "***********", false},
      {"a carry out of two digits does not", {99, 59.99999}, 2, "***********", false},
      {"a 40-digit minutes value", {0, 1e40}, 2, "***********", false},
      {"huge negative", {-32768, -1e300}, 3, "************", true},
      {"minutes not a number", {5, kNaN}, 2, "", false},
      {"infinite minutes", {0, kInf}, 3, "", false},
      {"negative infinite minutes", {0, -kInf}, 3, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    FieldText t;
    gps_degmin_text(&t, &c.angle, c.digits);
    EXPECT_EQ(std::string(t.text), c.text);
    // The text has no sign, so 33.5 south and 33.5 north read the same and the hemisphere has to
    // be asked for separately. It is still answered when the text is empty, as for minus infinity.
    EXPECT_EQ(gps_degmin_negative(&c.angle), c.negative);
  }
}

TEST(DegMinFormat, ShownPartsForSeparateFields) {
  DegMinShown s;
  const DegMin west{-32, -59.999999};
  gps_degmin_shown(&s, &west, 3);
  EXPECT_EQ(s.fit, GPS_DEGMIN_FITS);
  EXPECT_EQ(s.degrees, 33);
  // An exact comparison works because the minutes come back already rounded: 59.999999 goes to 60,
  // which is carried into the degrees and leaves 0.
  EXPECT_EQ(s.minutes, 0.0);
  EXPECT_TRUE(s.negative);

  const DegMin wide{181, 0.0};
  // The limit is the digit count passed in, not the range of an angle: 181 would fit three digits
  // but not two.
  gps_degmin_shown(&s, &wide, 2);
  EXPECT_EQ(s.fit, GPS_DEGMIN_TOO_WIDE);
  const DegMin nan{0, kNaN};
  gps_degmin_shown(&s, &nan, 2);
  EXPECT_EQ(s.fit, GPS_DEGMIN_NOT_FINITE);
}

TEST(DegMinFormat, DecimalDegreesCarryTheSign) {
  // Each case is an array of one, so cases[i] decays to the pointer the function takes. The
  // minutes are divided by 60 and added with their own sign: -33 - 30/60 = -33.5.
  const DegMin cases[][1] = {{{-33, -30.0}}, {{0, -30.0}}, {{151, 15.0}}};
  const double want[] = {-33.5, -0.5, 151.25};
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(gps_decimal_degrees(cases[i]), want[i]);
}

// The width is a maximum and adds no padding; padding comes from the format alone. 328.084 gives
// six characters in a field of eight and stays six, while 411069.97 needs nine and becomes eight
// asterisks.
TEST(FieldFormat, NumbersHeldToTheirWidth) {
  struct Case {
    const char* legend;
    bool whole;
    const char* format;
    double value;
    int width;
    const char* text;
  } cases[] = {
      {"fits", false, "%4.2f", 328.084, 8, "328.08"},
      {"shorter than its width stays short", false, "%3.1f", 0.0, 7, "0.0"},
      {"one character too many", false, "%4.2f", 411069.97, 8, "********"},
      {"huge", false, "%5.1f", 1e300, 5, "*****"},
      {"negative huge", false, "%5.1f", -1e300, 5, "*****"},
      {"not a number is empty", false, "%5.1f", kNaN, 5, ""},
      {"infinity is empty", false, "%5.1f", kInf, 5, ""},
      {"negative infinity is empty", false, "%5.1f", -kInf, 5, ""},
      {"-0 has no sign", false, "%05.1f", -0.0, 5, "000.0"},
      {"sign, no padding past the minimum", false, "%+08.5f", -75.25, 10, "-75.25000"},
      {"whole: truncated toward zero", true, "%5d", 22.37, 5, "   22"},
      {"whole: negative truncated toward zero", true, "%5d", -22.9, 5, "  -22"},
      {"whole: -0.4 is 0", true, "%5d", -0.4, 5, "    0"},
      {"whole: six digits in five", true, "%5d", 123456.0, 5, "*****"},
      {"whole: beyond a 32-bit int", true, "%5d", 1e12, 5, "*****"},
      {"whole: not a number", true, "%5d", kNaN, 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    FieldText t;
    // Both calls take a double, but the whole-number one is given a %d format, so its value must
    // become an int before printing. That is why 1e12, which no 32-bit int holds, must end as
    // asterisks.
    if (c.whole) {
      gps_field_whole(&t, c.format, c.value, c.width);
    } else {
      gps_field_double(&t, c.format, c.value, c.width);
    }
    EXPECT_EQ(std::string(t.text), c.text);
  }
  FieldText t;  // a width above the limit is the limit
  // 1e60 printed with %f needs 61 digits, a point and six decimals, 68 characters in all.
  gps_field_double(&t, "%f", 1e60, 100);
  EXPECT_EQ(std::string(t.text), std::string(GPS_FIELD_WIDTH_MAX, '*'));
}

// Each of the three parts has two characters of its own, so a bad one leaves its neighbours
// readable: 123 hours give "**" and the minutes still show. Seconds that are not a number become
// two blanks, which keeps the length at eight.
TEST(FieldFormat, ClockTextAlwaysEightCharacters) {
  struct Case {
    const char* legend;
    TimeOfDay time;
    const char* text;
  } cases[] = {
      {"seconds truncated", {14, 3, 7.9f, 3}, "14:03:07"},
      {"midnight", {0, 0, 0.0f, 0}, "00:00:00"},
      {"hours of three digits", {123, 3, 7.0f, 0}, "**:03:07"},
      {"negative hours of one digit", {-5, 0, 0.0f, 0}, "-5:00:00"},
      {"seconds not a number", {14, 3, kNaNf, 0}, "14:03:  "},
      {"seconds huge", {14, 3, 3e38f, 0}, "14:03:**"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    FieldText t;
    gps_clock_text(&t, &c.time);
    EXPECT_EQ(std::string(t.text), c.text);
  }
}

TEST(Units, FeetAndMilesPerHour) {
  EXPECT_NEAR(100.0 * GPS_FEET_PER_METRE, 328.0839895, 1e-6);
  // A mile is 1609.344 m, so 1609.344 m/s is one mile a second, or 3600 miles an hour.
  EXPECT_NEAR(1609.344 * GPS_MPH_PER_METRE_PER_SECOND / 3600.0, 1.0, 1e-12);
}

}  // namespace
