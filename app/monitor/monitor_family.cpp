// The listen-only monitor from the packets of the family's other receivers:
// when no 0x84 or 0x83 comes, the extended fix or the timing receiver's
// surveyed position fills Position, Time Of Fix and MODE; a 0x6C selection
// stands for a 0x6D; the timing packets are kept for the timing window.
#include <cmath>
#include <cstring>

#include "app/monitor/monitor_model.h"
#include "sensor/convert.h"
#include "sensor/family.h"
#include "sensor/time_scale.h"

namespace monitor {
namespace {

// A fix mode for MODE where the receiver sends no selection: the dimension
// its satellites allow, "3D" for a timing receiver holding its surveyed
// position (receiver mode 7) without a critical alarm. PDOP 1 only makes
// the mode show as current.
SatelliteSelectionRecord32 modeOf(uint8_t dimension, const uint8_t* svs, int count) {
  SatelliteSelectionRecord32 s{};
  s.mode = static_cast<uint8_t>(dimension | (count > 15 ? 15 : count) << 4);
  s.pdop = dimension ? 1.0f : 0.0f;
  for (int i = 0; i < count && i < 15; ++i) s.sv[i] = svs[i];
  return s;
}

constexpr uint8_t kDimension3d = 4;
constexpr uint8_t kDimension2d = 3;
constexpr uint8_t kClockMode = 7;

}  // namespace

void MonitorModel::fixTimeToUtc(PositionDisplayRecord* position) {
  const float received = position->position.time_of_fix;
  gps_scale_fix(&scale_, received);
  float utc;
  if (!gps_scale_fix_utc(&scale_, received, &utc) || utc == received) return;
  gps_time_of_day(&position->time_of_fix, utc);
  const TimeOffset local = offset();
  gps_offset_time_of_day(&position->time_of_fix, &position->time_of_fix, &local);
}

void MonitorModel::familyStep(const HeardPackets& news) {
  if (news.scale_count) {
    // The fixes the model saw stay part of the comparison.
    const GpsTimeScale seen = scale_;
    scale_ = news.scale;
    if (seen.have_fix) gps_scale_fix(&scale_, seen.last_fix);
  }
  if (news.primary_count) {
    primary_ = news.primary;
    primary_valid_ = true;
    timing_count_ += news.primary_count;
  }
  if (news.supplemental_count) {
    supplemental_ = news.supplemental;
    supplemental_valid_ = true;
    timing_count_ += news.supplemental_count;
    timing_history_.add(supplemental_.pps_offset_ns, supplemental_.temperature_c);
  }
  // A driven sensor's screen is filled by its own position packets alone.
  if (!listening_) return;
  if (news.counted_selection_count) {
    gps_family_selection(news.counted_selection, &heard_selection_);
    heard_selection_valid_ = counted_selection_seen_ = true;
  }
  const bool standard = standard_position_ && now_ - standard_position_at_ < kStaleAfter;
  if (news.fix_count && !standard) {
    FamilyPacket p;
    p.kind = FamilyKind::fix;
    std::memcpy(p.record, &news.fix, sizeof news.fix);
    FamilyPosition g;
    gps_family_position(p, &g);
    familyPosition(g.latitude, g.longitude, g.height, news.fix.time_of_week_ms / 1000.0, news.fix.utc_offset);
    if (!counted_selection_seen_) {
      uint8_t svs[16];
      const int n = news.fix.sv_count < 16 ? news.fix.sv_count : 16;
      for (int i = 0; i < n; ++i) svs[i] = news.fix.sv_iode[2 * i];
      heard_selection_ = modeOf(n >= 4 ? kDimension3d : n == 3 ? kDimension2d : 0, svs, n);
      heard_selection_valid_ = true;
    }
  } else if (news.supplemental_count && !standard && !news.fix_count) {
    const SupplementalTimingRecord& r = news.supplemental;
    // Its time is that of the primary timing packet of the same second.
    familyPosition(r.latitude, r.longitude, r.height, primary_valid_ ? primary_.time_of_week : NAN,
                   primary_valid_ ? primary_.utc_offset : 0);
    if (!counted_selection_seen_) {
      const bool held = r.receiver_mode == kClockMode && r.critical_alarms == 0;
      heard_selection_ = modeOf(held ? kDimension3d : 0, nullptr, 0);
      heard_selection_valid_ = true;
    }
  }
}

void MonitorModel::familyPosition(double latitude, double longitude, double height, double gps_tow,
                                  double utc_offset) {
  if (!std::isfinite(latitude) || !std::isfinite(longitude)) return;
  PositionRecord r{};
  r.latitude = latitude;
  r.longitude = longitude;
  r.altitude = height;
  double utc = gps_tow - utc_offset;  // these packets carry GPS time
  if (utc < 0) utc += GPS_SECONDS_PER_WEEK;
  r.time_of_fix = static_cast<float>(utc);
  PositionDisplayRecord shown{};
  gps_position_display(&shown, &r);
  const TimeOffset local = offset();
  gps_offset_time_of_day(&shown.time_of_fix, &shown.time_of_fix, &local);
  position_ = shown;
  position_valid_ = true;
  position_read_ = true;
  ++positions_read_;
}

}  // namespace monitor
