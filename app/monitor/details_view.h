// The details window's cells as plain data: everything the monitor knows
// about the fix, the satellites, the receiver and the line, in more units
// and places than the monitor window has room for. The window only paints
// these cells (as the sky view's chart).
//
// Texts are in the PC character set, one byte per cell.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/monitor/monitor_screen.h"
#include "app/monitor/sky_chart.h"
#include "sensor/display_records.h"
#include "sensor/records.h"

namespace monitor {

// The units of speed, climb and height; the window's key switches them in
// this order.
enum class Units : uint8_t { kMetric, kImperial, kNautical };
Units nextUnits(Units units);

// The datum of the sensor's heights, from bit 2 of the first I/O option
// byte: set, above mean sea level; clear, above the ellipsoid.
enum class HeightDatum : uint8_t { kUnknown, kEllipsoid, kSeaLevel };
HeightDatum heightDatum(const std::optional<IoOptionsRecord>& options);

struct DetailsSatellite {
  uint8_t sv = 0;
  float elevation = 0;  // radians; not a number when not known
  float azimuth = 0;    // radians from north; not a number when not known
  float level = 0;
  bool used = false;  // in the current fix
};

// The satellites of the last cycle: those of its level list (when there is
// one: a cycle of the listen-only run has none), each with its tracking
// answer where there is one, else with its level alone (a list too long
// for the cycle asks for none).
std::vector<DetailsSatellite> detailsSatellites(std::span<const TrackingStatusRecord> tracked,
                                                const SignalLevelsRecord& levels,
                                                const SatelliteSelectionRecord& selection);

// The line to the sensor.
struct DetailsLine {
  std::string device;  // the port and the device it is wired to
  uint32_t baud = 0;
  uint8_t dataBits = 0;
  uint8_t parity = 0;  // 0 none, 1 odd, 2 even, 3 mark, 4 space
  uint8_t stopBits = 0;
  bool rateKnown = false;
  double bytesPerSecond = 0;
  double packetsPerSecond = 0;
};

// What the details window shows.
struct DetailsInput {
  const PositionDisplayRecord* position = nullptr;  // null: none read yet
  const CourseSpeedRecord* courseSpeed = nullptr;   // null: none read yet
  std::optional<GpsTimeRecord> gpsTime;             // the latest time report
  std::optional<IoOptionsRecord> ioOptions;         // as the sensor last reported them
  std::optional<SatelliteSelectionRecord> selection;
  std::optional<ReceiverHealthRecord> health;
  std::optional<SoftwareVersionRecord> version;
  TimeOffset offset{};
  std::vector<DetailsSatellite> satellites;
  DetailsLine line;
  Units units = Units::kMetric;
};

// ---- single values (PC character set) -------------------------------------------
// The UTC date and time of the fix: its time of fix (UTC or GPS time, as the
// I/O options' timing byte says; without them, the scale nearer the time
// report) in the week of the time report. False without a time report.
bool fixDateTime(const PositionRecord& fix, const GpsTimeRecord& time,
                 const std::optional<IoOptionsRecord>& options, DateTimeRecord* utc);
// "2024-03-01T12:00:05Z".
std::string isoUtcText(const DateTimeRecord& utc);
// "2024-03-01 14:00:05 +02:00": the local time of the offset.
std::string localTimeText(const DateTimeRecord& utc, const TimeOffset& offset);
// Decimal degrees with the hemisphere: "-33.500000\370 S" style, 6 places.
std::string decimalDegreesText(double radians, bool latitude);
// Degrees, minutes and seconds of arc: "33\37030'00.00\" S".
std::string dmsText(double radians, bool latitude);
std::string heightText(double metres, HeightDatum datum, Units units);
std::string groundSpeedText(double metresPerSecond, Units units);
std::string climbText(double metresPerSecond, Units units);
std::string unitsText(Units units);
// "9600 8O1".
std::string lineSettingsText(const DetailsLine& line);
// A processor's version and date (0: navigation, 1: signal): "1.08 1996-06-12".
std::string versionText(const SoftwareVersionRecord& version, int processor);

// ---- the view ---------------------------------------------------------------------
// The whole view in a grid of width by height: the fix and the receiver in
// two columns (one under the other when narrow), the device, then the
// satellites in as
// many columns and rows as fit; those that do not fit are counted in the
// last line.
SkyCells detailsCells(const DetailsInput& in, int width, int height);

// Bytes and packets per second over the last few seconds: the window
// samples the line's counts on every call, one sample a second is kept.
class LineRate {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kSpanSeconds = 5;

  void sample(Clock::time_point now, uint64_t bytes, uint32_t packets);
  bool known() const { return count_ >= 2; }
  double bytesPerSecond() const;
  double packetsPerSecond() const;

 private:
  struct Sample {
    Clock::time_point at;
    uint64_t bytes;
    uint32_t packets;
  };
  double perSecond(double first, double last) const;
  Sample samples_[kSpanSeconds + 1]{};
  int count_ = 0;  // samples kept, oldest at samples_[0]
};

}  // namespace monitor
