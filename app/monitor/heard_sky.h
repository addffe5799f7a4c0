// The satellite table of a listen-only run: nothing may be asked of the
// sensor, so the table is made of the tracking status (0x5C) and signal
// level (0x47) packets that pass on the line, sent by the sensor on its own
// or answering another program. A satellite stays in the table while it
// was heard within the last satellite period.
#pragma once

#include <cstdint>

#include "app/monitor/monitor_screen.h"
#include "sensor/family_records.h"
#include "sensor/records.h"
#include "sensor/time_scale.h"

namespace monitor {

// What the tick work keeps of those packets for the foreground (listen-only
// watches, MonitorSensor::watchPassing): the tracking status of each SV and
// the newest level list and machine status, each with what marks it new.
struct HeardPackets {
  static constexpr int kSvs = 32;
  uint32_t tracking_mask = 0;  // bit n-1: a tracking status of SV n is new
  TrackingStatusRecord tracking[kSvs]{};
  uint16_t levels_count = 0;  // raised for each level list
  SignalLevelsRecord levels{};
  uint16_t machine_count = 0;  // raised for each machine status (edition 1.08)
  MachineStatusRecord machine{};
  // The family's other packets (edition 1.08), the newest of each kind.
  uint16_t fix_count = 0;  // 0x8F-20
  FamilyFixRecord fix{};
  uint16_t primary_count = 0;  // 0x8F-AB
  PrimaryTimingRecord primary{};
  uint16_t supplemental_count = 0;  // 0x8F-AC
  SupplementalTimingRecord supplemental{};
  uint16_t counted_selection_count = 0;  // 0x6C
  SelectionCountRecord counted_selection{};
  // What the time and I/O options reports that passed say of the sensor's
  // time stamps.
  uint16_t scale_count = 0;
  GpsTimeScale scale{};
};

class HeardSky {
 public:
  // Seconds a satellite stays listed after it was last heard.
  static constexpr int kKeepSeconds = 15;

  // What passed since the last call (mask and counts say what is new).
  void take(const HeardPackets& news);
  // Once a second: satellites not heard for kKeepSeconds leave the table.
  void second();
  // True once after the table changed.
  bool takeChanged();
  // The table: the satellites heard, by SV number, at most kTableEntries;
  // their tracking status (elevation and azimuth zero for one heard only in
  // a level list) in `sky`. Returns the count.
  int table(SatelliteEntry* entries, TrackingStatusRecord* sky) const;

 private:
  struct Heard {
    TrackingStatusRecord tracking{};
    int age = -1;  // seconds since heard; -1: not listed
  };
  void heard(uint8_t sv, const TrackingStatusRecord& tracking);

  Heard by_sv_[HeardPackets::kSvs]{};
  bool changed_ = false;
};

}  // namespace monitor
