// The details window's value texts, its satellites and the line's rates.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "app/monitor/details_view.h"
#include "sensor/convert.h"
#include "sensor/format.h"

namespace monitor {
namespace {

constexpr double kKmhPerMetrePerSecond = 3.6;
constexpr double kKnotsPerMetrePerSecond = 3600.0 / 1852.0;
constexpr double kFeetPerMinutePerMetrePerSecond = 60.0 * GPS_FEET_PER_METRE;
constexpr uint8_t kIoHeightSeaLevel = 0x04;  // first option byte
constexpr uint8_t kIoTimingUtc = 0x01;       // third option byte
// Two times of week further apart than this are taken to lie on either side of a week's end.
constexpr float kHalfWeek = static_cast<float>(GPS_SECONDS_PER_WEEK / 2);

std::string twoDigits(int value) { return whole("%02d", value, 2); }

std::string dateText(const DateTimeRecord& t) {
  return whole("%04d", t.year, 5) + "-" + twoDigits(t.month) + "-" + twoDigits(t.day);
}
std::string clockText(const TimeOfDay& t) {
  FieldText f;
  gps_clock_text(&f, &t);
  return f.text;
}

}  // namespace

Units nextUnits(Units units) {
  switch (units) {
    case Units::kMetric: return Units::kImperial;
    case Units::kImperial: return Units::kNautical;
    case Units::kNautical: return Units::kMetric;
  }
  return Units::kMetric;
}

HeightDatum heightDatum(const std::optional<IoOptionsRecord>& options) {
  if (!options) return HeightDatum::kUnknown;
  return (options->option[0] & kIoHeightSeaLevel) != 0 ? HeightDatum::kSeaLevel : HeightDatum::kEllipsoid;
}

// The level list, when not empty, decides which satellites appear and in what order, so a tracked
// satellite missing from it is left out. A satellite found in both takes its level from the
// tracking status.
std::vector<DetailsSatellite> detailsSatellites(std::span<const TrackingStatusRecord> tracked,
                                                const SignalLevelsRecord& levels,
                                                const SatelliteSelectionRecord& selection) {
  const auto fromTracking = [&](const TrackingStatusRecord& t) {
    return DetailsSatellite{t.sv, t.elevation, t.azimuth, t.signal_level, inCurrentFix(selection, t.sv)};
  };
  std::vector<DetailsSatellite> out;
  if (levels.count == 0) {
    for (const TrackingStatusRecord& t : tracked) out.push_back(fromTracking(t));
    return out;
  }
  const int listed = std::min<int>(levels.count, kMaxSignalLevels);
  for (int i = 0; i < listed; ++i) {
    const SignalLevelEntry& e = levels.entry[i];
    const auto t = std::find_if(tracked.begin(), tracked.end(), [&](const TrackingStatusRecord& r) { return r.sv == e.sv; });
    // NAN marks elevation and azimuth as unknown, which satelliteText turns into a dash; a zero
    // would read as a satellite due north on the horizon.
    out.push_back(t != tracked.end() ? fromTracking(*t) : DetailsSatellite{e.sv, NAN, NAN, e.level, inCurrentFix(selection, e.sv)});
  }
  return out;
}

// ---- time ---------------------------------------------------------------------------

bool fixDateTime(const PositionRecord& fix, const GpsTimeRecord& time, const std::optional<IoOptionsRecord>& options,
                 DateTimeRecord* utc) {
  // When a check fails, utc is left untouched.
  if (!std::isfinite(fix.time_of_fix) || !std::isfinite(time.time_of_week) || time.time_of_week < 0 ||
      !std::isfinite(time.utc_offset))
    return false;
  // Compared in GPS time: a fix stamped in UTC is utc_offset behind.
  bool stampedUtc;
  if (options) {
    stampedUtc = (options->option[2] & kIoTimingUtc) != 0;
  } else {
    // Distance round the week, so times on both sides of its end count as near: 604790 and 5
    // differ by 604785, and 604800 - 604785 gives 15 seconds.
    const auto apart = [&](float t) {
      const float d = std::fabs(t - time.time_of_week);
      return std::min(d, static_cast<float>(GPS_SECONDS_PER_WEEK) - d);
    };
    // With an offset of 18 and a report at 100000, a fix at 99982 is 0 away as UTC and 18 away as
    // GPS time, so it is taken as UTC. A tie counts as GPS time.
    stampedUtc = apart(fix.time_of_fix + time.utc_offset) < apart(fix.time_of_fix);
  }
  DateTimeRecord r{};
  r.gps = time;
  r.gps.time_of_week = fix.time_of_fix + (stampedUtc ? time.utc_offset : 0.0f);
  // Adding the offset can run past the week's end: 604795 + 18 = 604813 becomes 13. The week
  // number is settled by the comparison with the report below, not here.
  if (r.gps.time_of_week >= static_cast<float>(GPS_SECONDS_PER_WEEK))
    r.gps.time_of_week -= static_cast<float>(GPS_SECONDS_PER_WEEK);
  int week = time.week;
  // A fix just across the week's end from the time report.
  if (r.gps.time_of_week - time.time_of_week > kHalfWeek) --week;
  // With the report at 604799 and the fix at 1 the gap of 604798 exceeds half a week, so the fix
  // belongs to the next week; the line above handles the reverse.
  if (time.time_of_week - r.gps.time_of_week > kHalfWeek) ++week;
  // Clamped before the cast, so a step beyond either end of the 16-bit week stays at that end
  // instead of wrapping.
  r.gps.week = static_cast<int16_t>(std::clamp(week, -32768, 32767));
  gps_utc_date_time(utc, &r);
  return true;
}

std::string isoUtcText(const DateTimeRecord& utc) { return dateText(utc) + "T" + clockText(utc.time) + "Z"; }

std::string localTimeText(const DateTimeRecord& utc, const TimeOffset& offset) {
  DateTimeRecord local{};
  gps_utc_to_local(&local, &utc, &offset);
  // Either part can carry the sign: an offset of 0 hours and -30 minutes has to read -00:30, which
  // the hours alone would show with a plus.
  const bool west = offset.hours < 0 || offset.minutes < 0;
  return dateText(local) + " " + clockText(local.time) + (west ? " -" : " +") +
         twoDigits(std::abs(offset.hours)) + ":" + twoDigits(std::abs(offset.minutes));
}

// ---- position -------------------------------------------------------------------------

std::string decimalDegreesText(double radians, bool latitude) {
  // The octal escape is the degree sign of the PC character set. The widths 10 and 11 match the
  // longest values, -90.000000 and -180.000000.
  return withUnit(number("%.6f", radians * GPS_DEG_PER_RAD, latitude ? 10 : 11), "\370");
}

std::string dmsText(double radians, bool latitude) {
  if (!std::isfinite(radians)) return "";
  // Whole hundredths of a second of arc, so that no part rounds up to 60.
  const double hundredths = std::round(std::fabs(radians) * GPS_DEG_PER_RAD * 360000.0);
  // 33 degrees 29 minutes 59.996 seconds is 12059999.6 hundredths, rounded to 12060000: 33 whole
  // degrees leave 180000, which is 30 minutes and 0 seconds rather than 29 minutes and 60.00.
  const double degrees = std::floor(hundredths / 360000.0);
  const double minutes = std::floor((hundredths - degrees * 360000.0) / 6000.0);
  const double seconds = (hundredths - degrees * 360000.0 - minutes * 6000.0) / 100.0;
  // The magnitude was taken above, so the letter carries the sign; zero reads as N or E.
  const char* hemisphere = latitude ? (radians < 0 ? " S" : " N") : (radians < 0 ? " W" : " E");
  return whole(latitude ? "%2d" : "%3d", degrees, latitude ? 2 : 3) + "\370" + twoDigits(static_cast<int>(minutes)) +
         "'" + number("%05.2f", seconds, 5) + "\"" + hemisphere;
}

std::string heightText(double metres, HeightDatum datum, Units units) {
  const std::string value = units == Units::kImperial ? withUnit(number("%.1f", metres * GPS_FEET_PER_METRE, 9), " ft")
                                                      : withUnit(number("%.1f", metres, 8), " m");
  if (value.empty()) return value;
  switch (datum) {
    case HeightDatum::kEllipsoid: return value + " above ellipsoid (HAE)";
    case HeightDatum::kSeaLevel: return value + " above sea level (MSL)";
    case HeightDatum::kUnknown: break;
  }
  return value + ", datum not reported";
}

// ---- velocity ---------------------------------------------------------------------------

std::string groundSpeedText(double metresPerSecond, Units units) {
  switch (units) {
    case Units::kMetric: return withUnit(number("%.1f", metresPerSecond * kKmhPerMetrePerSecond, 8), " km/h");
    case Units::kImperial: return withUnit(number("%.1f", metresPerSecond * GPS_MPH_PER_METRE_PER_SECOND, 8), " mph");
    case Units::kNautical: return withUnit(number("%.1f", metresPerSecond * kKnotsPerMetrePerSecond, 8), " kn");
  }
  return "";
}

std::string climbText(double metresPerSecond, Units units) {
  // Rounded to the places shown first: a sinking of a millimetre a second
  // is no climb of -0.00.
  const auto shown = [](double v, double scale) { return std::round(v * scale) / scale + 0.0; };
  if (units == Units::kImperial)
    return withUnit(number("%+.1f", shown(metresPerSecond * kFeetPerMinutePerMetrePerSecond, 10), 8), " ft/min");
  // Adding 0.0 in shown turns a negative zero positive: -0.001 m/s rounds to -0.0 and prints as
  // +0.00. The scale must match the decimals of the format, 10 for one place and 100 for two.
  // Metric and nautical units share m/s.
  return withUnit(number("%+.2f", shown(metresPerSecond, 100), 8), " m/s");
}

std::string unitsText(Units units) {
  switch (units) {
    case Units::kMetric: return "metric";
    case Units::kImperial: return "imperial";
    case Units::kNautical: return "nautical";
  }
  return "";
}

// ---- receiver and line ----------------------------------------------------------------------

std::string lineSettingsText(const DetailsLine& line) {
  static constexpr char kParity[] = "NOEMS";
  // The array's size includes the terminating zero, so size less one is 5: parities 0 to 4 have a
  // letter, a larger value shows a question mark.
  const char parity = line.parity < std::size(kParity) - 1 ? kParity[line.parity] : '?';
  return whole("%d", line.baud, 7) + " " + whole("%d", line.dataBits, 1) + parity + whole("%d", line.stopBits, 1);
}

std::string versionText(const SoftwareVersionRecord& version, int processor) {
  // Each processor: major, minor, month, day, year (from 1900; below 80
  // the years of this century).
  const uint8_t* b = version.bytes + 5 * std::clamp(processor, 0, 1);
  DateTimeRecord date{};
  date.year = static_cast<int16_t>(b[4] < 80 ? 2000 + b[4] : 1900 + b[4]);
  date.month = b[2];
  date.day = b[3];
  return whole("%d", b[0], 3) + "." + twoDigits(b[1]) + " " + dateText(date);
}

// ---- rates ------------------------------------------------------------------------------------

void LineRate::sample(Clock::time_point now, uint64_t bytes, uint32_t packets) {
  // Counts that went back (the library opened again): start afresh.
  if (count_ > 0 && (bytes < samples_[count_ - 1].bytes || packets < samples_[count_ - 1].packets)) count_ = 0;
  // Calls less than a second after the last kept sample are dropped, so frequent calls do not
  // shorten the span measured.
  if (count_ > 0 && now - samples_[count_ - 1].at < std::chrono::seconds(1)) return;
  // Six samples enclose five intervals of at least a second each; the oldest is shifted out so
  // that samples_[0] stays the start of the span.
  if (count_ == kSpanSeconds + 1) {
    std::move(std::begin(samples_) + 1, std::end(samples_), std::begin(samples_));
    --count_;
  }
  samples_[count_++] = {now, bytes, packets};
}

// Averages from the oldest to the newest kept sample: 9600 bytes growing to 14400 over 5 seconds
// gives 960 a second. Needs at least one sample, which the callers ensure through known().
double LineRate::perSecond(double first, double last) const {
  const double seconds = std::chrono::duration<double>(samples_[count_ - 1].at - samples_[0].at).count();
  return seconds > 0 ? (last - first) / seconds : 0;
}

double LineRate::bytesPerSecond() const {
  if (!known()) return 0;
  return perSecond(static_cast<double>(samples_[0].bytes), static_cast<double>(samples_[count_ - 1].bytes));
}

double LineRate::packetsPerSecond() const {
  if (!known()) return 0;
  return perSecond(samples_[0].packets, samples_[count_ - 1].packets);
}

}  // namespace monitor
