// A trackpoint from the sensor's records, and its GPX text.
#include <cmath>
#include <cstdio>
#include <ctime>

#include "app/track/gpx_track.h"
#include "platform/edition.h"

namespace track {
namespace {

constexpr int64_t kGpsEpochSeconds = 315'964'800;  // 1980-01-06 00:00 UTC
constexpr double kWeekSeconds = 604'800;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr float kDopMost = 10'000;
// Higher or lower than this is no place on or near the earth.
constexpr double kElevationMost = 1e6;

// The fix's dimension and satellite count as this edition's selection
// record holds them.
void fixOf(const SatelliteSelectionRecord& s, TrackPoint* p) {
  int dimension = 0;
  int satellites = 0;
  if constexpr (fd::kEdition106) {
    dimension = s.mode & 0x0F;  // 19 and 20: the same fixes, kept manually
    for (const uint8_t sv : s.sv) satellites += sv != 0;
  } else {
    dimension = s.mode & kSelectionDimensionMask;
    satellites = s.mode >> 4;
  }
  // A PDOP of 0 or less: the selection belongs to no current fix.
  if (!(s.pdop > 0)) {
    p->fix = "none";
    return;
  }
  p->fix = dimension == 4 ? "3d" : dimension == 3 ? "2d" : "none";
  p->satellites = satellites;
  // Beyond kDopMost a DOP tells nothing (and would not fit its field).
  p->dops = std::fabs(s.hdop) < kDopMost && std::fabs(s.vdop) < kDopMost && s.pdop < kDopMost;
  p->hdop = s.hdop;
  p->vdop = s.vdop;
  p->pdop = s.pdop;
}

}  // namespace

bool trackPointFrom(TrackPoint* point, const PositionRecord& position, const GpsTimeRecord& time,
                    const SatelliteSelectionRecord* selection) {
  const double tof = position.time_of_fix;
  if (!(time.time_of_week >= 0) || time.week < 0 || !std::isfinite(time.utc_offset) ||
      !(tof >= 0 && tof < kWeekSeconds) || !std::isfinite(position.latitude) ||
      !std::isfinite(position.longitude) || !(std::fabs(position.altitude) < kElevationMost))
    return false;
  // The fix may lie across a week's end from the time report.
  int64_t week = time.week;
  if (tof - time.time_of_week < -kWeekSeconds / 2) ++week;
  if (tof - time.time_of_week > kWeekSeconds / 2) --week;
  TrackPoint p{};
  p.latitude = position.latitude * kDegreesPerRadian;
  p.longitude = std::remainder(position.longitude * kDegreesPerRadian, 360.0);
  if (p.longitude >= 180) p.longitude -= 360;
  if (p.latitude < -90 || p.latitude > 90) return false;
  p.elevation = position.altitude;
  const double utc = (tof - time.utc_offset) * 1000.0;
  p.utcMillis = (kGpsEpochSeconds + week * 604'800) * 1000 + std::llround(utc);
  p.fix = "none";
  p.satellites = -1;
  if (selection != nullptr) fixOf(*selection, &p);
  *point = p;
  return true;
}

std::string trackPointText(const TrackPoint& p) {
  const int64_t millis = ((p.utcMillis % 1000) + 1000) % 1000;
  const time_t seconds = static_cast<time_t>((p.utcMillis - millis) / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[512];
  int n = std::snprintf(text, sizeof text,
                        "      <trkpt lat=\"%.7f\" lon=\"%.7f\">\n"
                        "        <ele>%.1f</ele>\n"
                        "        <time>%04d-%02d-%02dT%02d:%02d:%02d.%03dZ</time>\n"
                        "        <fix>%s</fix>\n",
                        p.latitude, p.longitude, p.elevation, tm.tm_year + 1900, tm.tm_mon + 1,
                        tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(millis), p.fix);
  std::string out(text, static_cast<std::size_t>(n));
  if (p.satellites >= 0) out += "        <sat>" + std::to_string(p.satellites) + "</sat>\n";
  if (p.dops) {
    n = std::snprintf(text, sizeof text,
                      "        <hdop>%.2f</hdop>\n        <vdop>%.2f</vdop>\n        <pdop>%.2f</pdop>\n",
                      p.hdop, p.vdop, p.pdop);
    out.append(text, static_cast<std::size_t>(n));
  }
  return out + "      </trkpt>\n";
}

}  // namespace track
