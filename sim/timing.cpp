// The timing model: a receiver that surveys its position after the first
// fix and then holds it, solving for time alone, and reports its timing
// once a second.
#include <algorithm>
#include <cmath>
#include <ctime>

#include "sim/sensor.h"

namespace fd::sim {
namespace {

constexpr int64_t kGpsEpochUnix = 315964800;  // 1980-01-06 00:00:00 UTC
constexpr uint8_t kPrimarySub = 0xAB, kSupplementalSub = 0xAC;
constexpr uint8_t kTimingUtc = 0x01, kTimeNotSet = 0x04, kNoUtcYet = 0x08;
constexpr uint16_t kMinorNotTracking = 1u << 3, kMinorSurveying = 1u << 5;
constexpr uint8_t kModeSurveying = 0, kModeHeldPosition = 7;

}  // namespace

int Sensor::survey_progress() const {
  if (!has_fix()) return 0;
  if (c_.survey_s <= 0) return 100;
  const double done = static_cast<double>(now_ - *fixed_since_) / 1000.0 / c_.survey_s * 100.0;
  return static_cast<int>(std::clamp(done, 0.0, 100.0));
}

// Time of week and week in whole GPS seconds, the date and time fields in
// UTC once the I/O options ask for it, as the fixes are stamped.
Packet Sensor::primary_timing() const {
  const bool have = known(time_since_);
  const bool utc = (io_[2] & kIoTimingUtc) != 0;
  const auto gps = static_cast<int64_t>(std::floor(gps_seconds()));
  uint8_t flags = utc ? kTimingUtc : 0;
  if (!have) flags |= kTimeNotSet | kNoUtcYet;
  std::time_t shown = static_cast<std::time_t>(gps + kGpsEpochUnix - (utc ? c_.utc_offset_s : 0));
  std::tm t{};
  gmtime_r(&shown, &t);
  Writer w;
  w.u8(kPrimarySub).u32(have ? static_cast<uint32_t>(gps % kWeekSeconds) : 0);
  w.u16(have ? static_cast<uint16_t>(week()) : 0).i16(have ? static_cast<int16_t>(c_.utc_offset_s) : 0).u8(flags);
  if (have) {
    w.u8(static_cast<uint8_t>(t.tm_sec)).u8(static_cast<uint8_t>(t.tm_min)).u8(static_cast<uint8_t>(t.tm_hour));
    w.u8(static_cast<uint8_t>(t.tm_mday)).u8(static_cast<uint8_t>(t.tm_mon + 1)).u16(static_cast<uint16_t>(t.tm_year + 1900));
  } else {
    w.zeros(7);
  }
  return {0x8F, w.take()};
}

// The PPS and oscillator figures wander slowly, so a plot of them moves.
Packet Sensor::supplemental_timing() const {
  const double s = static_cast<double>(now_) / 1000.0;
  const bool fixed = has_fix();
  const int progress = survey_progress();
  uint16_t minor = 0;
  if (!fixed) minor |= kMinorNotTracking;
  if (fixed && progress < 100) minor |= kMinorSurveying;
  Geodetic g = progress >= 100 ? c_.start : reported();
  Writer w;
  w.u8(kSupplementalSub).u8(progress >= 100 ? kModeHeldPosition : kModeSurveying).u8(0).u8(static_cast<uint8_t>(progress));
  w.u32(0).u16(0).u16(minor).u8(fixed ? 0 : 1).u8(0).zeros(2);
  w.f32(static_cast<float>(4.0 * std::sin(s / 20.0))).f32(static_cast<float>(0.8 * std::cos(s / 45.0)));
  w.u32(static_cast<uint32_t>(32768 + 120 * std::sin(s / 90.0))).f32(static_cast<float>(1.6 + 0.01 * std::sin(s / 90.0)));
  w.f32(static_cast<float>(31.0 + 0.4 * std::sin(s / 120.0)));
  w.f64(fixed ? g.lat : 0.0).f64(fixed ? g.lon : 0.0).f64(fixed ? g.alt : 0.0);
  w.f32(static_cast<float>(1.5 * std::cos(s))).zeros(4);
  return {0x8F, w.take()};
}

// Fix mode as the 0x6D mode byte's low bits, four dilutions, the count and
// the satellites.
Packet Sensor::counted_selection() const {
  std::vector<SvView> u = has_fix() ? used() : std::vector<SvView>{};
  Dops d = Sky::dops(u);
  Writer w;
  w.u8(0x04).f32(d.pdop).f32(d.hdop).f32(d.vdop).f32(d.tdop).u8(static_cast<uint8_t>(u.size()));
  for (const SvView& v : u) w.u8(static_cast<uint8_t>(v.sv));
  return {0x6C, w.take()};
}

void Sensor::timing_second() {
  const std::string u = " unsolicited";
  emit({primary_timing(), u});
  emit({supplemental_timing(), u});
  emit({counted_selection(), u});
}

}  // namespace fd::sim
