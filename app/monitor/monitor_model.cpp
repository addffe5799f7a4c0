// The monitor window's logic: hooks, notifications and the satellite cycle.
#include "app/monitor/monitor_model.h"

#include <algorithm>
#include <cstring>

#include "platform/edition.h"

namespace monitor {
namespace {

constexpr double kDegreesPerRadian = 57.295779513082195;
// SV numbers up to 32 are asked for after the first entry; 33 or more ends the cycle in
// trackingArrived.
constexpr uint8_t kFirstInvalidSv = 33;

constexpr const char* kPositionHookFailure = "Could not 'hook' position data !!";
constexpr const char* kVelocityHookFailure = "Could not 'hook' velocity data !!";
constexpr const char* kAlmanacHookFailure = "Could not 'hook' Almanac notify message !!";
constexpr const char* kLevelRequestFailure = "\003Failure requesting Sat Level!";
constexpr const char* kWatchFailure = "Could not watch the satellite packets !!";

}  // namespace

MonitorModel::MonitorModel(MonitorSensor& sensor, MonitorOutput& out, GpsInitData& init)
    : sensor_(sensor), out_(out), init_(init), loader_(sensor, out, init) {}

MonitorModel::~MonitorModel() {
  // The hooks and watches come out before the members they point into are destroyed. The satellite
  // request has its own handle, which is null when no cycle is running.
  sensor_.unhook();
  sensor_.cancel(satellite_request_);
}

void MonitorModel::installHooks() {
  if (sensor_.hookPosition(&position_count_) != 0) out_.errorBox(kPositionHookFailure);
  if (sensor_.hookVelocity(&velocity_count_) != 0) out_.errorBox(kVelocityHookFailure);
  if constexpr (!fd::kEdition106)
    if (sensor_.hookAlmanac(&almanac_notify_mask_) != 0) out_.errorBox(kAlmanacHookFailure);
  // Timing receivers' packets for the timing view; nothing is shown of a
  // failure here, the window works without them.
  family_watched_ = sensor_.watchFamily(&heard_) == 0;
}

void MonitorModel::processNotifications() {
  if (first_call_) {
    first_call_ = false;
    if constexpr (!fd::kEdition106)
      if (!listening_) out_.write({kAlmanacStateAt, almanacStateText(sensor_.almanacOk()), Role::kNormal});
  }
  // Read once, so position and velocity taken in the same call get the same local offset.
  const TimeOffset local = offset();
  // Taking the count also clears it, so several packets since the last call lead to one read of
  // the newest values. The read goes into a local record first: if it fails, the position shown
  // before stays.
  if (sensor_.take(&position_count_) != 0) {
    PositionDisplayRecord read{};
    if (sensor_.readPosition(&read, &local)) {
      if (listening_) fixTimeToUtc(&read);
      position_ = read;
      position_valid_ = true;
      position_read_ = true;
      ++positions_read_;
      standard_position_ = true;
      // now_ still holds the time of the last watchSensor call, since that runs after this method.
      // familyStep compares against the same now_, so a position read in this call has age zero
      // there.
      standard_position_at_ = now_;
    }
  }
  if (sensor_.take(&velocity_count_) != 0) {
    CourseSpeedRecord read{};
    if (sensor_.readCourseSpeed(&read, &local)) {
      course_speed_ = read;
      velocity_valid_ = true;
      velocity_read_ = true;
    }
  }
  // An answer that slipped in just before a time-out ended its cycle is
  // dropped: the next cycle asks again.
  if (sensor_.take(&level_count_) != 0 && cycle_busy_) levelListArrived();
  if (sensor_.take(&tracking_count_) != 0 && cycle_busy_) trackingArrived();
  loader_.pageStep();
  // This comes after the position read above, so a standard position from this call already keeps
  // familyStep from replacing it with a family fix.
  if (listening_) {
    listenStep();
  } else if (family_watched_) {
    HeardPackets news;
    sensor_.takeHeard(&heard_, &news);
    familyStep(news);
  }
}

ScreenTexts MonitorModel::drawValues(bool logging) {
  DrawInput in;
  in.logging = logging;
  if (sensor_.readSelection(&selection_)) {
    in.selection = &selection_;
  } else if (heard_selection_valid_) {
    // Listen-only (edition 1.08, whose record this is): the family's.
    std::memcpy(&selection_, &heard_selection_, sizeof selection_);
    in.selection = &selection_;
  }
  if (sensor_.readHealth(&health_)) in.health = &health_;
  in.position = position();
  in.courseSpeed = courseSpeed();
  in.positionStale = positionStale();
  in.courseSpeedStale = courseSpeedStale();
  in.noDataSeconds = noDataSeconds();
  in.tableChanged = table_changed_;
  // Cleared once the input has copied it, so each finished table is reported as changed to one
  // draw only.
  table_changed_ = false;
  in.entries = table_;
  in.satelliteCount = satellite_count_;
  // Set even when no selection could be read in this call; the markers then work from what
  // selection_ holds.
  in.markerSelection = &selection_;
  const unsigned parts = drawn_.changed(in);
  if (parts == 0) return {};
  return drawValuesTexts(in, parts);
}

void MonitorModel::watchSensor(Clock::time_point now) {
  const uint32_t packets = sensor_.packetCount();
  const uint32_t reopens = sensor_.lineReopens();
  if (!watching_) {
    watching_ = true;
    packets_seen_ = packets;
    reopens_seen_ = reopens;
    // Everything is dated from the first call, so ages count from here and not from the clock's
    // epoch. The counters are seeded too, so a reopening before this point sends no I/O options.
    packet_at_ = position_at_ = velocity_at_ = now;
  }
  now_ = now;
  // Compared for inequality, not order, so a packet counter that wraps round still counts as news.
  if (packets != packets_seen_) packet_at_ = now;
  packets_seen_ = packets;
  if (position_read_) position_at_ = now;
  if (velocity_read_) velocity_at_ = now;
  position_read_ = velocity_read_ = false;
  if (reopens != reopens_seen_) {
    reopens_seen_ = reopens;
    if (!listening_) sensor_.resendIoOptions();
  }
}

int MonitorModel::noDataSeconds() const {
  const auto silent = std::chrono::duration_cast<std::chrono::seconds>(now_ - packet_at_);
  // The cast drops fractions: 4.9 s of silence becomes 4 and gives 0, while 5.9 s gives 5.
  if (!watching_ || silent < kStaleAfter) return 0;
  return static_cast<int>(std::min<std::chrono::seconds::rep>(silent.count(), kNoDataMostSeconds));
}

// ---- satellite cycle ----------------------------------------------------------------

void MonitorModel::endCycle() {
  // The handle is only forgotten here, not cancelled; a caller with a request still pending must
  // cancel it first, as satelliteTimeout does.
  cycle_busy_ = false;
  satellite_request_ = nullptr;
}

void MonitorModel::startSatelliteCycle() {
  // Listen-only: called once a second while no cycle is busy, i.e. always.
  if (listening_) return heard_sky_.second();
  if (cycle_busy_) return;
  cycle_busy_ = true;
  satellite_request_ = sensor_.requestSignalLevels(&levels_, &level_request_, &level_count_);
  if (satellite_request_ == nullptr) {
    endCycle();
    out_.errorBox(kLevelRequestFailure);
  }
}

bool MonitorModel::requestTracking(uint8_t sv) {
  // One record, request block and counter serve every satellite, so the next request may go out
  // only after the previous answer has been copied.
  satellite_request_ = sensor_.requestTracking(sv, &tracking_, &tracking_request_, &tracking_count_);
  if (satellite_request_ == nullptr) return false;
  out_.write(requestingSvStatus(sv));
  return true;
}

void MonitorModel::levelListArrived() {
  satellite_count_ = levels_.count;
  // Too many for the cycle: the details list them from the list alone.
  if (satellite_count_ > kTableEntries) last_levels_ = levels_;
  if (satellite_count_ < 1 || satellite_count_ > kTableEntries) {
    endCycle();
    out_.write({kSatelliteStatusAt, kNoSatellites, Role::kNormal});
    return;
  }
  satellite_index_ = 0;
  // Drops any tracking answer left from an earlier cycle, which would otherwise be stored as the
  // first satellite's.
  sensor_.take(&tracking_count_);
  if (!requestTracking(levels_.entry[0].sv)) {
    endCycle();
    out_.write({kSatelliteStatusAt, kLevelRequestError, Role::kNormal});
  }
}

void MonitorModel::trackingArrived() {
  if (satellite_index_ >= satellite_count_) return;
  // Answers collect in tracked_ while sky_ keeps the last complete cycle. With three satellites
  // the index runs 0, 1, 2, and the third answer raises it to 3 and publishes the set.
  tracked_[satellite_index_] = tracking_;
  SatelliteEntry& e = table_[satellite_index_];
  e.sv = tracking_.sv;
  e.elevation = static_cast<float>(tracking_.elevation * kDegreesPerRadian);
  e.level = tracking_.signal_level;
  ++satellite_index_;
  if (satellite_index_ < satellite_count_) {
    const uint8_t next = levels_.entry[satellite_index_].sv;
    // Ends without an error text and without publishing, so sky_ and last_levels_ stay as they
    // were.
    if (next >= kFirstInvalidSv) return endCycle();
    // A request that cannot be made leaves the cycle to its time-out.
    requestTracking(next);
    return;
  }
  // The sky and the level list are replaced together, so the details window combines answers and
  // levels of the same cycle.
  std::copy_n(tracked_, satellite_count_, sky_);
  sky_count_ = satellite_count_;
  last_levels_ = levels_;
  table_changed_ = true;
  endCycle();
}

void MonitorModel::satelliteTimeout(int16_t periods) {
  // Cancelling must precede endCycle, which clears the handle, and endCycle must precede the
  // restart, which returns at once while a cycle is busy. Periods 1 and 2 retry, 3 shows the
  // time-out, and other values just end the cycle.
  sensor_.cancel(satellite_request_);
  endCycle();
  if (periods == 1 || periods == 2) {
    startSatelliteCycle();
  } else if (periods == 3) {
    out_.write({kSatelliteStatusAt, kCommunicationTimeout, Role::kNormal});
  }
}

// ---- details ----------------------------------------------------------------------------

void MonitorModel::openDetails() {
  // Without the watch nothing would receive the answer, since askIoOptions only sends.
  if (sensor_.watchIoOptions() != 0) return;
  if (!listening_) sensor_.askIoOptions();
}

void MonitorModel::fillDetails(DetailsInput* in) {
  in->position = position();
  in->courseSpeed = courseSpeed();
  const auto read = [](auto& optional, auto reader) {
    optional.emplace();
    // A failed read leaves the optional empty, so the details can tell missing data from zeros.
    if (!reader(&*optional)) optional.reset();
  };
  read(in->gpsTime, [&](GpsTimeRecord* r) { return sensor_.readGpsTime(r); });
  read(in->ioOptions, [&](IoOptionsRecord* r) { return sensor_.readIoOptions(r); });
  read(in->selection, [&](SatelliteSelectionRecord* r) { return sensor_.readSelection(r); });
  read(in->health, [&](ReceiverHealthRecord* r) { return sensor_.readHealth(r); });
  read(in->version, [&](SoftwareVersionRecord* r) { return sensor_.readVersion(r); });
  in->offset = offset();
  in->satellites = detailsSatellites(lastSky(), last_levels_, in->selection ? *in->selection : selection_);
}

// ---- listen-only ----------------------------------------------------------------------

void MonitorModel::listenOnly() {
  listening_ = true;
  if (sensor_.watchPassing(&heard_) != 0) out_.errorBox(kWatchFailure);
}

void MonitorModel::listenStep() {
  HeardPackets news;
  sensor_.takeHeard(&heard_, &news);
  heard_sky_.take(news);
  // Runs before the early return below, so positions and timing are taken even when the satellite
  // table has not changed.
  familyStep(news);
  if constexpr (!fd::kEdition106)
    if (news.machine_count != 0) {
      const bool complete = (news.machine.status_flags & kMachineAlmanacIncomplete) == 0;
      out_.write({kAlmanacStateAt, almanacStateText(complete), Role::kNormal});
    }
  if (!heard_sky_.takeChanged()) return;
  satellite_count_ = heard_sky_.table(table_, sky_);
  sky_count_ = satellite_count_;
  table_changed_ = true;
}

}  // namespace monitor
