/*
 * Turns tracking status and signal level packets into a satellite table that ages by the second.
 * takeHeard hands over a batch of packets and clears its marks, and take folds such a batch into
 * by_sv_, indexed by SV number less one. second drops entries that have grown too old, and table
 * lists the rest in SV order. Updates and drops raise changed_, which takeChanged reads and
 * clears.
 */
#include "app/monitor/heard_sky.h"

#include "app/monitor/monitor_sensor.h"

namespace monitor {
namespace {

constexpr double kDegreesPerRadian = 57.295779513082195;

}  // namespace

// Without a tick work to hold off (scripted sensors): a plain copy.
void MonitorSensor::takeHeard(HeardPackets* heard, HeardPackets* to) {
  *to = *heard;
  // Clearing the marks is enough: the old records stay in place but no longer count as new.
  heard->tracking_mask = 0;
  heard->levels_count = 0;
  heard->machine_count = 0;
  heard->fix_count = heard->primary_count = heard->supplemental_count = heard->counted_selection_count = 0;
  heard->scale_count = 0;
}

void HeardSky::heard(uint8_t sv, const TrackingStatusRecord& tracking) {
  if (sv < 1 || sv > HeardPackets::kSvs) return;
  Heard& h = by_sv_[sv - 1];
  h.tracking = tracking;
  h.tracking.sv = sv;
  h.age = 0;
  changed_ = true;
}

void HeardSky::take(const HeardPackets& news) {
  for (int i = 0; i < HeardPackets::kSvs; ++i)
    if (news.tracking_mask & (uint32_t{1} << i)) heard(static_cast<uint8_t>(i + 1), news.tracking[i]);
  if (news.levels_count == 0) return;
  // A level list names the satellites and their levels; where they stand
  // comes only with their tracking status.
  const int count = news.levels.count <= kMaxSignalLevels ? news.levels.count : 0;
  for (int i = 0; i < count; ++i) {
    const SignalLevelEntry& e = news.levels.entry[i];
    if (e.sv < 1 || e.sv > HeardPackets::kSvs) continue;
    // A satellite still listed keeps its last position; one that has left the table starts from
    // zeros, not from a stale place.
    TrackingStatusRecord t = by_sv_[e.sv - 1].age >= 0 ? by_sv_[e.sv - 1].tracking : TrackingStatusRecord{};
    t.signal_level = e.level;
    heard(e.sv, t);
  }
}

void HeardSky::second() {
  for (Heard& h : by_sv_) {
    if (h.age < 0) continue;
    if (++h.age > kKeepSeconds) {
      h.age = -1;
      changed_ = true;
    }
  }
}

bool HeardSky::takeChanged() {
  const bool was = changed_;
  changed_ = false;
  return was;
}

int HeardSky::table(SatelliteEntry* entries, TrackingStatusRecord* sky) const {
  int n = 0;
  for (const Heard& h : by_sv_) {
    if (h.age < 0 || n == kTableEntries) continue;
    entries[n].sv = h.tracking.sv;
    entries[n].elevation = static_cast<float>(h.tracking.elevation * kDegreesPerRadian);
    entries[n].level = h.tracking.signal_level;
    sky[n] = h.tracking;
    ++n;
  }
  return n;
}

}  // namespace monitor
