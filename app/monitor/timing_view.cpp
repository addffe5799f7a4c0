/*
 * Turns the timing packets and the sample history into a block of text lines of a fixed size.
 * timingLines puts the packet fields first, spelling out date, flags and alarm bits through the
 * helpers above it, and gives the remaining height to two textPlot graphs. TimingHistory, filled
 * through add, supplies their values. Nothing here draws or keeps state apart from that history,
 * so the same arguments give the same lines.
 */
#include "app/monitor/timing_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/monitor/monitor_screen.h"
#include "sensor/convert.h"
#include "sensor/family.h"

namespace monitor {
namespace {

// Cuts as well as pads, which works because one byte is one cell. A negative width counts as 0,
// since the cast would otherwise make it a huge size.
std::string fitted(std::string text, int width) {
  text.resize(static_cast<std::size_t>(std::max(width, 0)), ' ');
  return text;
}

// The names of the flag bits that are set, and of the scale bits either way.
struct FlagName {
  uint8_t bit;
  // A null `clear` means the cleared bit goes unmentioned. The two scale bits name both states, so
  // the flags text is never empty: 0 gives "GPS date, PPS on GPS".
  const char* set;
  const char* clear;
};
constexpr FlagName kFlags[] = {
    {kTimingUtc, "UTC date", "GPS date"},
    {kTimingPpsUtc, "PPS on UTC", "PPS on GPS"},
    {kTimingNotSet, "time not set", nullptr},
    {kTimingNoUtcInfo, "no UTC information", nullptr},
    {kTimingFromUser, "time from the user", nullptr},
};

constexpr int kPlotRows = 4;

}  // namespace

// Once kSamples are held, `next_` is also the oldest sample, so each add overwrites that one.
// `count_` stops at kSamples, which at() relies on to find the oldest.
void TimingHistory::add(float pps_ns, float temperature_c) {
  samples_[next_] = {pps_ns, temperature_c};
  next_ = (next_ + 1) % kSamples;
  count_ = std::min(count_ + 1, kSamples);
}

std::string timingUtcText(const PrimaryTimingRecord& r) {
  DateTimeRecord d{};
  d.gps = {static_cast<float>(r.time_of_week), static_cast<int16_t>(r.week), static_cast<float>(r.utc_offset)};
  // The same record is input and output. The seconds are then cut, not rounded, so 59.9 can't
  // print as 60.
  gps_utc_date_time(&d, &d);
  return format("%04d-%02d-%02d %02d:%02d:%02d UTC", d.year, d.month, d.day, d.time.hours, d.time.minutes,
                static_cast<int>(d.time.seconds));
}

std::string timingFlagsText(uint8_t flags) {
  std::string text;
  for (const FlagName& f : kFlags) {
    const char* name = (flags & f.bit) ? f.set : f.clear;
    if (!name) continue;
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

std::string alarmsText(uint16_t bits, bool critical) {
  if (bits == 0) return "none";
  std::string text;
  for (int bit = 0; bit < 16; ++bit) {
    if (!(bits & (1u << bit))) continue;
    const char* name = critical ? gps_critical_alarm_text(bit) : gps_minor_alarm_text(bit);
    if (!text.empty()) text += ", ";
    // A set bit without a name still shows by its number, so no raised alarm is dropped from the
    // list.
    text += name ? name : format("bit %d", bit);
  }
  return text;
}

std::vector<std::string> textPlot(const std::vector<float>& values, int columns, int rows) {
  std::vector<std::string> out(static_cast<std::size_t>(std::max(rows, 0)), std::string(std::max(columns, 0), ' '));
  if (values.empty() || columns <= 0 || rows <= 0) return out;
  const auto [least, most] = std::minmax_element(values.begin(), values.end());
  const float span = *most - *least;
  // The newest values, one column each or averaged in groups.
  const int per = std::max(1, static_cast<int>((values.size() + columns - 1) / columns));
  const int used = static_cast<int>((values.size() + per - 1) / per);
  const long n = static_cast<long>(values.size());
  for (int c = 0; c < used; ++c) {
    // Group c ends `per` values after the one before it; the oldest may be short.
    const long to = n - static_cast<long>(used - 1 - c) * per;
    const long from = std::max(0L, to - per);
    double sum = 0;
    for (long i = from; i < to; ++i) sum += values[static_cast<std::size_t>(i)];
    const double v = sum / static_cast<double>(to - from);
    // The greatest value lands on row 0 and the least on the last row. With 4 rows and values from
    // 0 to 30, a 10 gives 20 / 30 * 3 = row 2. Equal values would divide by zero, so they go to
    // the middle row.
    const int row = span > 0 ? static_cast<int>(std::lround((*most - v) / span * (rows - 1))) : rows / 2;
    out[static_cast<std::size_t>(std::clamp(row, 0, rows - 1))][static_cast<std::size_t>(columns - used + c)] = '*';
  }
  return out;
}

std::vector<std::string> timingLines(const PrimaryTimingRecord* primary, const SupplementalTimingRecord* supplemental,
                                     const TimingHistory& history, int width, int height) {
  std::vector<std::string> lines;
  auto add = [&](std::string text) { lines.push_back(fitted(std::move(text), width)); };
  if (primary) {
    add(format(" %s   Week %u   UTC offset %d s", timingUtcText(*primary).c_str(), primary->week,
               primary->utc_offset));
    add(" Flags: " + timingFlagsText(primary->flags));
  } else {
    add(" No timing packet yet");
    add("");
  }
  if (supplemental) {
    const SupplementalTimingRecord& r = *supplemental;
    const char* name = gps_receiver_mode_name(r.receiver_mode);
    add(format(" Receiver mode %u%s%s%s   Self-survey %u %%", r.receiver_mode, name ? " (" : "", name ? name : "",
               name ? ")" : "", r.survey_progress));
    add(" Critical alarms: " + alarmsText(r.critical_alarms, true));
    add(" Minor alarms: " + alarmsText(r.minor_alarms, false));
    add(format(" PPS offset %.3f ns   Clock offset %.3f ppb", r.pps_offset_ns, r.clock_offset_ppb));
    add(format(" DAC %u (%.6f V)   Temperature %.2f \370C", r.dac_value, r.dac_voltage, r.temperature_c));
    DegMin lat, lon;
    gps_rad_to_degmin(&lat, r.latitude);
    gps_rad_to_degmin(&lon, r.longitude);
    add(" Surveyed: " + latitudeText(lat) + longitudeText(lon) + altitudeText(r.height));
  } else {
    // As many blanks as the packet has lines, so the plots don't move when it arrives.
    for (int i = 0; i < 6; ++i) add("");
  }
  // Two plots of what room is left: a title line and the rows each.
  const int room = height - static_cast<int>(lines.size());
  // With 8 lines above, height 18 leaves 10 and gives 4 rows per plot; height 12 gives 1, and
  // height 11 none.
  const int rows = std::min(kPlotRows, room / 2 - 1);
  if (rows < 1) {
    lines.resize(static_cast<std::size_t>(std::max(height, 0)), std::string(std::max(width, 0), ' '));
    return lines;
  }
  std::vector<float> pps, temperature;
  for (int i = 0; i < history.size(); ++i) {
    pps.push_back(history.at(i).pps_ns);
    temperature.push_back(history.at(i).temperature_c);
  }
  // Rounds up at one sample a second: 61 samples read as 2 minutes.
  const int minutes = (history.size() + 59) / 60;
  const struct {
    const char* title;
    const char* unit;
    const std::vector<float>& values;
  } plots[] = {{"PPS offset", "ns", pps}, {"Temperature", "\370C", temperature}};
  for (const auto& p : plots) {
    if (p.values.empty()) {
      add(format(" %s: nothing yet", p.title));
    } else {
      const auto [least, most] = std::minmax_element(p.values.begin(), p.values.end());
      add(format(" %s over the last %d min: %.3f to %.3f %s", p.title, minutes, *least, *most, p.unit));
    }
    for (const std::string& row : textPlot(p.values, width - 2, rows)) add(" " + row);
  }
  // An odd remaining height leaves a spare line, filled here so that the result has exactly
  // `height` lines.
  lines.resize(static_cast<std::size_t>(std::max(height, 0)), std::string(std::max(width, 0), ' '));
  return lines;
}

}  // namespace monitor
