// The monitor window's state and logic without the screen: the data it
// holds, its notification counters, the satellite cycle, the almanac loader,
// the local time offset, and what it draws. The window's widget forwards its
// operations here and paints what comes out.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "app/monitor/almanac_loader.h"
#include "app/monitor/monitor_screen.h"
#include "app/monitor/monitor_sensor.h"
#include "sensor/display_records.h"
#include "sensor/init_data.h"
#include "sensor/library.h"
#include "sensor/records.h"

namespace monitor {

class MonitorModel {
 public:
  // `init` receives the local time offset and the loaded almanac.
  MonitorModel(MonitorSensor& sensor, MonitorOutput& out, GpsInitData& init);
  MonitorModel(const MonitorModel&) = delete;
  MonitorModel& operator=(const MonitorModel&) = delete;

  // Installs the position, velocity and (edition 1.08) almanac page hooks;
  // a hook that cannot be installed is reported in the error box.
  void installHooks();

  // Every idle call: consumes the notifications (position, velocity, the
  // satellite cycle's answers, the almanac loader's page step), then
  // returns what drawValues paints.
  void processNotifications();
  ScreenTexts drawValues();

  // The satellite cycle, paced by the application once per second.
  void startSatelliteCycle();
  void satelliteTimeout(int16_t periods);
  bool satelliteCycleIdle() const { return !cycle_busy_; }

  // The almanac loader, paced by the application.
  void startAlmanacLoad() { loader_.start(); }
  void abortAlmanacLoad() { loader_.abort(); }
  const AlmanacLoader& almanacLoader() const { return loader_; }

  // Total minutes, negative west of UTC; also stored in the initialization
  // data.
  void setLocalOffset(int16_t minutes);
  const TimeOffset& offset() const { return offset_; }

  // Logging (the log step reads the latest position and velocity).
  bool logging() const { return logging_; }
  bool toggleLogging();
  void clearLoggedNotice();
  void showLoggedNotice();
  // Null until the first successful read; then the values last read.
  const PositionDisplayRecord* position() const { return position_valid_ ? &position_ : nullptr; }
  const CourseSpeedRecord* courseSpeed() const { return velocity_valid_ ? &course_speed_ : nullptr; }
  // All zero until the first velocity has been read.
  const CourseSpeedRecord& lastCourseSpeed() const { return course_speed_; }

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

 private:
  void endCycle();
  void levelListArrived();
  void trackingArrived();
  bool requestTracking(uint8_t sv);

  MonitorSensor& sensor_;
  MonitorOutput& out_;
  GpsInitData& init_;

  bool logging_ = false;
  SatelliteSelectionRecord selection_{};
  ReceiverHealthRecord health_{};
  PositionDisplayRecord position_{};
  CourseSpeedRecord course_speed_{};
  SignalLevelsRecord levels_{};
  TrackingStatusRecord tracking_{};
  TimeOffset offset_{};
  DataRequest* satellite_request_ = nullptr;

  // Raised from the tick work.
  uint16_t position_count_ = 0;
  uint16_t velocity_count_ = 0;
  uint32_t almanac_notify_mask_ = 0;  // read by nothing, as the hook demands a place
  uint16_t level_count_ = 0;
  uint16_t tracking_count_ = 0;

  bool position_valid_ = false;
  bool velocity_valid_ = false;
  bool table_changed_ = false;
  AlmanacLoader loader_;
  bool cycle_busy_ = false;
  bool first_call_ = true;
  int satellite_count_ = 0;
  int satellite_index_ = 0;
  SatelliteEntry table_[kTableEntries]{};
  TrackingStatusRecord tracked_[kTableEntries]{};  // the answers of the cycle in progress
  TrackingStatusRecord sky_[kTableEntries]{};      // those of the last complete one
  int sky_count_ = 0;

  DataRequest level_request_{};
  DataRequest tracking_request_{};
};

}  // namespace monitor
