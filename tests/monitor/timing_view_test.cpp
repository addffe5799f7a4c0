// The timing view's texts and plots, without a terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/monitor/timing_view.h"

namespace {

using namespace monitor;

// A valid record in which only the flags vary. 239909 s is two days and 67109 s, which is
// 18:38:29; less the offset of 18 s it reads 18:38:11 in UTC.
PrimaryTimingRecord primary(uint8_t flags) {
  PrimaryTimingRecord r{};
  r.sub_id = kPrimaryTimingSubId;
  r.time_of_week = 239909;  // Tuesday 18:38:29 GPS time
  r.week = 2076;
  r.utc_offset = 18;
  r.flags = flags;
  return r;
}

TEST(TimingView, Texts) {
  EXPECT_EQ(timingUtcText(primary(0)), "2019-10-22 18:38:11 UTC");
  struct Flags {
    uint8_t flags;
    const char* text;
  };
  const Flags flags[] = {
      {0x00, "GPS date, PPS on GPS"},
      {0x03, "UTC date, PPS on UTC"},
      {0x1C, "GPS date, PPS on GPS, time not set, no UTC information, time from the user"},
  };
  // The cast makes a failure print the flags as a number, since a uint8_t would be written as a
  // character.
  for (const Flags& f : flags) EXPECT_EQ(timingFlagsText(f.flags), f.text) << int(f.flags);
  EXPECT_EQ(alarmsText(0, false), "none");
  // 0x0022 has bits 1 and 5 set, and the names follow in bit order.
  EXPECT_EQ(alarmsText(0x0022, false), "antenna open, self-survey in progress");
  // True selects the critical alarm names. Bit 15 has no name, so it is shown by its number.
  EXPECT_EQ(alarmsText(0x8001, true), "ROM checksum error, bit 15");
}

TEST(TimingView, PlotPutsTheNewestAtTheRight) {
  // Rising values: the last column at the top row, the first at the bottom.
  const std::vector<std::string> rising = textPlot({1, 2, 3, 4}, 6, 4);
  // Four values in six columns leave the two leftmost blank.
  EXPECT_EQ(rising, (std::vector<std::string>{"     *", "    * ", "   *  ", "  *   "}));
  // More values than columns: averaged in groups, the newest group whole.
  const std::vector<std::string> grouped = textPlot({0, 0, 0, 0, 8, 8}, 3, 2);
  // Six values in three columns make pairs with averages 0, 0 and 8, so the last column reaches
  // the top row.
  EXPECT_EQ(grouped, (std::vector<std::string>{"  *", "** "}));
  // All equal: the middle row.
  EXPECT_EQ(textPlot({5, 5}, 2, 3), (std::vector<std::string>{"  ", "**", "  "}));
  // Without values the plot still has its full size, all blank.
  EXPECT_EQ(textPlot({}, 2, 1), (std::vector<std::string>{"  "}));
}

TEST(TimingView, LinesFillTheInterior) {
  SupplementalTimingRecord s{};
  s.receiver_mode = 7;
  s.survey_progress = 100;
  s.minor_alarms = 0x0002;
  s.pps_offset_ns = 0.99f;
  s.clock_offset_ppb = 15.283f;
  s.dac_value = 32768;
  s.dac_voltage = 1.6f;
  s.temperature_c = 30.04f;
  // The divisor is the number of degrees in a radian, as the record holds radians.
  s.latitude = 41.3395069 / 57.295779513082;
  s.longitude = -75.705936 / 57.295779513082;
  s.height = 210.6045;
  TimingHistory history;
  // The history keeps the last 600 of these. The oldest one left is number 100 with 30 + 100/700,
  // hence the 30.14 expected as the lowest temperature; number 0 would have given 30.00.
  for (int i = 0; i < 700; ++i) history.add(static_cast<float>(i % 10), 30.0f + static_cast<float>(i) / 700);
  EXPECT_EQ(history.size(), TimingHistory::kSamples);
  EXPECT_FLOAT_EQ(history.at(0).pps_ns, 0.0f);  // the first 100 are gone

  const PrimaryTimingRecord p = primary(0);
  const std::vector<std::string> lines = timingLines(&p, &s, history, 78, 21);
  ASSERT_EQ(lines.size(), 21u);
  // Lines are padded to the full width, so that each one covers what stood there before.
  for (const std::string& l : lines) EXPECT_EQ(l.size(), 78u);
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  for (const char* want :
       {" 2019-10-22 18:38:11 UTC   Week 2076   UTC offset 18 s", " Flags: GPS date, PPS on GPS",
        " Receiver mode 7 (over-determined clock)   Self-survey 100 %", " Critical alarms: none",
        " Minor alarms: antenna open", " PPS offset 0.990 ns   Clock offset 15.283 ppb",
        " DAC 32768 (1.600000 V)   Temperature 30.04 \370C", " Surveyed: 41\37020.3704' North  075\37042.3562' West",
        " PPS offset over the last 10 min: 0.000 to 9.000 ns", " Temperature over the last 10 min: 30.14"})
    EXPECT_NE(all.find(want), std::string::npos) << want << "\n" << all;
  // Nothing heard yet: it says so and draws no plot.
  const std::vector<std::string> empty = timingLines(nullptr, nullptr, TimingHistory{}, 40, 20);
  EXPECT_EQ(empty[0].substr(0, 21), " No timing packet yet");
  std::string none;
  for (const std::string& l : empty) none += l;
  EXPECT_NE(none.find("Temperature: nothing yet"), std::string::npos);
  // The asterisk is the plot's mark, so finding none means no plot was drawn.
  EXPECT_EQ(none.find('*'), std::string::npos);
}

}  // namespace
