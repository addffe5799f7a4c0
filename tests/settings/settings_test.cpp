/*
 * Checks the text parsing and clock arithmetic behind the settings dialogs by plain function
 * calls, without a dialog or a sensor. Most checks are tables: a loop runs the rows in turn, and
 * SCOPED_TRACE names the one that failed. Typed text is first classified and then compared by
 * value, and GPS time is turned into UTC seconds and nanoseconds. The tests share no state.
 */
#include <gtest/gtest.h>

#include "app/settings/config_file.h"
#include "app/settings/settings_logic.h"

namespace {

// "-0:30" is the delicate row: zero hours cannot hold the minus sign, so the parse has to keep it
// separately to give -30. The written form starts with a space, pads the hours to two digits and
// drops a plus.
TEST(OffsetDialog, EntriesAsTheDialogReadsThem) {
  const struct {
    const char* text;
    OffsetText kind;
    int minutes;
    const char* written;
  } rows[] = {
      {"5:30", OffsetText::Valid, 330, " 05:30"},
      {"-5:30", OffsetText::Valid, -330, " -05:30"},
      {"-0:30", OffsetText::Valid, -30, " -00:30"},
      {" -00:05", OffsetText::Valid, -5, " -00:05"},
      {"+0:30", OffsetText::Valid, 30, " 00:30"},
      {"0:30", OffsetText::Valid, 30, " 00:30"},
      {"24:00", OffsetText::OutOfRange, 0, nullptr},
      {"5:60", OffsetText::OutOfRange, 0, nullptr},
      {"5", OffsetText::Incomplete, 0, nullptr},
      {"", OffsetText::Incomplete, 0, nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    const OffsetParse p = parseOffsetEntry(r.text);
    EXPECT_EQ(p.kind, r.kind);
    // Rows that are not valid hold only placeholders for the minutes and the text.
    if (r.kind != OffsetText::Valid) continue;
    EXPECT_EQ(offsetMinutes(p), r.minutes);
    EXPECT_EQ(formatOffsetText(p), r.written);
  }
}

TEST(LogIntervalDialog, NumbersAsTheDialogReadsThem) {
  constexpr auto kWhole = IntervalText::kWhole, kNoNumber = IntervalText::kNoNumber,
                 kRefused = IntervalText::kRefused;
  const struct {
    const char* text;
    IntervalText kind;
    int interval;  // as read; -1: left alone
  } rows[] = {
      {"10", kWhole, 10},        {" 7 ", kWhole, 7},         {"+7", kWhole, 7},
      {"32767", kWhole, 32767},  {"0", kWhole, 0},           {"abc", kNoNumber, 0},
      {"", kNoNumber, 0},        {"-", kNoNumber, 0},        {"-3", kRefused, -1},
      {"-0", kRefused, -1},      {"32768", kRefused, -1},    {"99999999999", kRefused, -1},
      {"1.5", kRefused, -1},     {"5x", kRefused, -1},       {"5 6", kRefused, -1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    // Starting from -1 separates the two failures: text without a number stores 0, while refused
    // text leaves the variable alone. 32767 is the largest int16_t, so 32768 is refused and does
    // not wrap.
    int16_t seconds = -1;
    EXPECT_EQ(parseLogIntervalText(r.text, &seconds), r.kind);
    EXPECT_EQ(seconds, r.interval);
  }
}

// The system clock keeps UTC: the local time offset has no say in it.
TEST(SetClock, UtcOfTheGpsTimeAcrossMidnightAndYearEnd) {
  // 259217.5 - 18 = 259199.5 s, half a second before the third day of the week. In the last row 10
  // - 18 = -8 s reaches back into the week before.
  const struct {
    const char* legend;
    GpsTimeRecord gps;
    double later;
    PcUtcTime expected;
  } rows[] = {
      // 2026-12-22 23:59:59.5 UTC (week 2450, Tuesday), GPS 18 s ahead of UTC.
      {"the moment itself", {259217.5f, 2450, 18.0f}, 0.0, {1797983999, 500000000}},
      {"0.75 s later is the next day", {259217.5f, 2450, 18.0f}, 0.75, {1797984000, 250000000}},
      // 2026-12-31 23:59:59.5 UTC (week 2451, Thursday).
      {"the last second of the year", {432017.5f, 2451, 18.0f}, 0.0, {1798761599, 500000000}},
      {"over the new year", {432017.5f, 2451, 18.0f}, 0.5, {1798761600, 0}},
      {"the UTC offset going back into the week before", {10.0f, 2451, 18.0f}, 0.0, {1798329592, 0}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    const PcUtcTime t = utcClockFromGps(r.gps, r.later);
    EXPECT_EQ(t.seconds, r.expected.seconds);
    EXPECT_NEAR(t.nanoseconds, r.expected.nanoseconds, 1000);
  }
}

TEST(SetClock, TheWarningNamesTheUtcTimeInWholeSeconds) {
  // The fraction is cut off, not rounded: 0.999 s more still reads 23:59:59, not midnight of the
  // next day.
  EXPECT_EQ(setClockWarning({1797983999, 999000000}),
            "PC clock will now be set to 2026-12-22 23:59:59 UTC from GPS time. Press Esc if you "
            "do not want to set PC clock.");
}

}  // namespace
