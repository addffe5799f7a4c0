#include <gtest/gtest.h>

#include "app/settings/config_file.h"
#include "app/settings/settings_logic.h"

namespace {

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
    int16_t seconds = -1;
    EXPECT_EQ(parseLogIntervalText(r.text, &seconds), r.kind);
    EXPECT_EQ(seconds, r.interval);
  }
}

TEST(SetClock, LocalTimeAcrossMidnightAndYearEnd) {
  const struct {
    const char* legend;
    GpsTimeRecord gps;
    int16_t h, m;
    PcDateTime expected;
  } rows[] = {
      // 2026-12-22 23:59:59.5 UTC (week 2450, Tuesday), GPS 18 s ahead of UTC.
      {"+1 h moves to the next day", {259217.5f, 2450, 18.0f}, 1, 0, {2026, 12, 23, 0, 59, 59, 50}},
      {"no offset", {259217.5f, 2450, 18.0f}, 0, 0, {2026, 12, 22, 23, 59, 59, 50}},
      {"-5:30 stays on the day", {259217.5f, 2450, 18.0f}, -5, -30, {2026, 12, 22, 18, 29, 59, 50}},
      // 2026-12-31 23:59:59.5 UTC (week 2451, Thursday).
      {"+1 h over the new year", {432017.5f, 2451, 18.0f}, 1, 0, {2027, 1, 1, 0, 59, 59, 50}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    const PcDateTime t = localClockFromGps(r.gps, r.h, r.m);
    EXPECT_EQ(t.year, r.expected.year);
    EXPECT_EQ(t.month, r.expected.month);
    EXPECT_EQ(t.day, r.expected.day);
    EXPECT_EQ(t.hour, r.expected.hour);
    EXPECT_EQ(t.minute, r.expected.minute);
    EXPECT_EQ(t.second, r.expected.second);
    EXPECT_EQ(t.hundredths, r.expected.hundredths);
  }
}

}  // namespace
