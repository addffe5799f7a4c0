// The monitor window's state and logic without the screen: the data it
// holds, its notification counters, the satellite cycle, the almanac loader,
// and what it draws (times of fix in the local time of the offset it reads). The window's widget forwards its
// operations here and paints what comes out; the position log reads its
// latest fix through the read-only FixView.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "app/monitor/almanac_loader.h"
#include "app/monitor/details_view.h"
#include "app/monitor/fix_view.h"
#include "app/monitor/heard_sky.h"
#include "app/monitor/monitor_screen.h"
#include "app/monitor/monitor_sensor.h"
#include "app/monitor/timing_view.h"
#include "sensor/display_records.h"
#include "sensor/family_records.h"
#include "sensor/init_data.h"
#include "sensor/library.h"
#include "sensor/records.h"

namespace monitor {

// Values older than this are stale, and a sensor silent this long is
// reported.
inline constexpr std::chrono::seconds kStaleAfter{5};

class MonitorModel final : public FixView {
 public:
  using Clock = std::chrono::steady_clock;

  // `init` holds the local time offset, which the model reads (the settings
  // set it), and receives the loaded almanac.
  MonitorModel(MonitorSensor& sensor, MonitorOutput& out, GpsInitData& init);
  // Cancels what is still asked of the sensor and takes the hooks out: they
  // all point into this model.
  ~MonitorModel();
  MonitorModel(const MonitorModel&) = delete;
  MonitorModel& operator=(const MonitorModel&) = delete;

  // Installs the position, velocity and (edition 1.08) almanac page hooks;
  // a hook that cannot be installed is reported in the error box.
  void installHooks();
  // Listen-only: nothing is asked of the sensor (no almanac query, no
  // satellite cycle, no almanac load, no I/O options); the satellite table
  // and the almanac state come from the packets that pass on the line.
  // Installs the watches for them (a failure is reported in the error box).
  void listenOnly();
  bool listening() const { return listening_; }

  // Every idle call: consumes the notifications (position, velocity, the
  // satellite cycle's answers, the almanac loader's page step), then
  // returns what drawValues paints.
  void processNotifications();
  // `logging`: whether the position log, which owns that, is on.
  ScreenTexts drawValues(bool logging);
  // Every idle call after processNotifications, with the time now: dates
  // the packets, positions and velocities that arrived since the last call,
  // and sets the I/O options again when the line came back. Until its first
  // call nothing is stale.
  void watchSensor(Clock::time_point now);
  // No new position (velocity) for kStaleAfter or more: drawn as old, and
  // the log takes no line from such a position.
  bool positionStale() const override { return position_valid_ && now_ - position_at_ >= kStaleAfter; }
  bool courseSpeedStale() const { return velocity_valid_ && now_ - velocity_at_ >= kStaleAfter; }
  // Whole seconds without any packet once that is kStaleAfter or more, else 0.
  int noDataSeconds() const;

  // The satellite cycle, paced by the application once per second.
  void startSatelliteCycle();
  void satelliteTimeout(int16_t periods);
  bool satelliteCycleIdle() const { return !cycle_busy_; }

  // The almanac loader, paced by the application.
  void startAlmanacLoad() {
    if (!listening_) loader_.start();
  }
  void abortAlmanacLoad() { loader_.abort(); }
  const AlmanacLoader& almanacLoader() const { return loader_; }

  // The local time offset as the initialization data holds it (local time
  // = UTC + offset): the times of fix shown and logged are local.
  TimeOffset offset() const { return {init_.offset_hours, init_.offset_minutes}; }

  // Null until the first successful read; then the values last read.
  const PositionDisplayRecord* position() const override { return position_valid_ ? &position_ : nullptr; }
  const CourseSpeedRecord* courseSpeed() const { return velocity_valid_ ? &course_speed_ : nullptr; }
  // How many positions have been read: the application times the clock's
  // update by them.
  uint32_t positionsRead() const { return positions_read_; }
  // All zero until the first velocity has been read.
  const CourseSpeedRecord& lastCourseSpeed() const override { return course_speed_; }

  // The satellite table of the last complete cycle.
  int satelliteCount() const { return satellite_count_; }
  const SatelliteEntry& satellite(int i) const { return table_[i]; }
  // The tracking status answers of the last complete cycle, in its order
  // (the sky view).
  std::span<const TrackingStatusRecord> lastSky() const {
    return {sky_, static_cast<std::size_t>(sky_count_)};
  }
  // The satellite selection drawValues read last; all zero before.
  const SatelliteSelectionRecord& selection() const { return selection_; }

  // Listen-only, from the timing receivers' packets: the newest primary and
  // supplemental timing, null before the first.
  const PrimaryTimingRecord* primaryTiming() const { return primary_valid_ ? &primary_ : nullptr; }
  const SupplementalTimingRecord* supplementalTiming() const {
    return supplemental_valid_ ? &supplemental_ : nullptr;
  }
  // Counts of the timing packets taken, for who shows them as they come.
  uint32_t timingCount() const { return timing_count_; }
  // PPS offset and temperature of the supplemental timing packets taken.
  const TimingHistory& timingHistory() const { return timing_history_; }

  // The details window: openDetails watches the I/O options the sensor
  // reports and (unless listening) asks for them; fillDetails gives what
  // the model and the sensor's latest copies hold (not the line, the units).
  void openDetails();
  void fillDetails(DetailsInput* in);

 private:
  void endCycle();
  void listenStep();
  // The family's packets of a listen step (monitor_family.cpp): position,
  // time of fix and mode when no 0x84 or 0x83 comes, the 0x6C selection,
  // the timing packets.
  void familyStep(const HeardPackets& news);
  void familyPosition(double latitude, double longitude, double height, double gps_tow, double utc_offset);
  // Listen-only: a position's time of fix in UTC where the sensor stamps
  // GPS time and the offset is known (nobody asked it for UTC).
  void fixTimeToUtc(PositionDisplayRecord* position);
  void levelListArrived();
  void trackingArrived();
  bool requestTracking(uint8_t sv);

  MonitorSensor& sensor_;
  MonitorOutput& out_;
  GpsInitData& init_;

  SatelliteSelectionRecord selection_{};
  ReceiverHealthRecord health_{};
  PositionDisplayRecord position_{};
  CourseSpeedRecord course_speed_{};
  SignalLevelsRecord levels_{};
  SignalLevelsRecord last_levels_{};  // the level list of the last cycle
  TrackingStatusRecord tracking_{};
  DataRequest* satellite_request_ = nullptr;

  // Raised from the tick work.
  uint16_t position_count_ = 0;
  uint16_t velocity_count_ = 0;
  uint32_t almanac_notify_mask_ = 0;  // read by nothing, as the hook demands a place
  uint16_t level_count_ = 0;
  uint16_t tracking_count_ = 0;

  bool position_valid_ = false;
  bool velocity_valid_ = false;
  uint32_t positions_read_ = 0;
  // watchSensor: what it saw last, and when.
  bool position_read_ = false;  // since its last call
  bool velocity_read_ = false;
  bool watching_ = false;
  uint32_t packets_seen_ = 0;
  uint32_t reopens_seen_ = 0;
  Clock::time_point now_{};
  Clock::time_point packet_at_{};
  Clock::time_point position_at_{};
  Clock::time_point velocity_at_{};
  bool table_changed_ = false;
  DrawnValues drawn_;
  AlmanacLoader loader_;
  bool cycle_busy_ = false;
  bool first_call_ = true;
  int satellite_count_ = 0;
  int satellite_index_ = 0;
  SatelliteEntry table_[kTableEntries]{};
  TrackingStatusRecord tracked_[kTableEntries]{};  // the answers of the cycle in progress
  TrackingStatusRecord sky_[kTableEntries]{};      // those of the last complete one
  int sky_count_ = 0;

  bool listening_ = false;
  HeardPackets heard_{};  // filled from the tick work
  // What the family's packets gave (listen-only).
  Clock::time_point standard_position_at_{};
  bool standard_position_ = false;  // a 0x84 or 0x83 position was read
  SatelliteSelectionRecord32 heard_selection_{};
  bool heard_selection_valid_ = false;
  bool counted_selection_seen_ = false;  // a 0x6C came: its mode stands
  PrimaryTimingRecord primary_{};
  bool primary_valid_ = false;
  SupplementalTimingRecord supplemental_{};
  bool supplemental_valid_ = false;
  uint32_t timing_count_ = 0;
  TimingHistory timing_history_;
  bool family_watched_ = false;
  GpsTimeScale scale_{};
  HeardSky heard_sky_;

  DataRequest level_request_{};
  DataRequest tracking_request_{};
};

}  // namespace monitor
