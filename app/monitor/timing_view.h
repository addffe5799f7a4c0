// The timing view's content without the screen: what a timing receiver's
// primary and supplemental timing packets say, as lines of text, and a text
// plot of its PPS offset and temperature over the last minutes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sensor/family_records.h"

namespace monitor {

// The PPS offset and temperature of the last kSamples supplemental timing
// packets (one a second), oldest first.
class TimingHistory {
 public:
  static constexpr int kSamples = 600;  // ten minutes
  struct Sample {
    float pps_ns;
    float temperature_c;
  };
  void add(float pps_ns, float temperature_c);
  int size() const { return count_; }
  // i = 0 the oldest kept.
  const Sample& at(int i) const { return samples_[(next_ - count_ + i + kSamples) % kSamples]; }

 private:
  Sample samples_[kSamples]{};
  int next_ = 0;
  int count_ = 0;
};

// The view's lines for a `width` x `height` interior (each line exactly
// `width` characters, in the PC character set); either packet may be null
// (not heard yet).
std::vector<std::string> timingLines(const PrimaryTimingRecord* primary, const SupplementalTimingRecord* supplemental,
                                     const TimingHistory& history, int width, int height);

// Parts of it, for the tests: "2019-10-22 18:38:11 UTC" from the time of
// week, week and offset; the flags spelled out; the alarm bits spelled out
// ("none" for 0).
std::string timingUtcText(const PrimaryTimingRecord& r);
std::string timingFlagsText(uint8_t flags);
std::string alarmsText(uint16_t bits, bool critical);
// `rows` lines of `columns` cells plotting `values` (the newest at the
// right, one column per value or per group of them), '*' at each value's
// height between the least and the greatest.
std::vector<std::string> textPlot(const std::vector<float>& values, int columns, int rows);

}  // namespace monitor
