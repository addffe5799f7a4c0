// The monitor window's sensor: the library's hooks, reads and service
// requests, with callbacks that also wake the event loop, so news from the
// tick work is drawn at once while the loop sleeps long.
#include <atomic>
#include <cstring>
#include <type_traits>

#include "app/monitor/heard_sky.h"
#include "app/monitor/monitor_sensor.h"
#include "app/base/loop_wait.h"
#include "platform/edition.h"
#include "platform/pc/line.h"
#include "sensor/convert.h"
#include "sensor/core.h"
#include "sensor/family.h"
#include "sensor/hooks.h"
#include "sensor/services.h"
#include "sensor/time_scale.h"

namespace monitor {
namespace {

// The library's callbacks, then a wake-up of the loop (cheap when one is
// already on its way).
void countAndWake(GpsStatus status, void* result, int16_t length, DataRequest* request) {
  gps_count_event(status, result, length, request);
  appWake();
}
void markAndWake(GpsStatus status, void* result, int16_t length, DataRequest* request) {
  gps_mark_sv(status, result, length, request);
  appWake();
}
void doneAndWake(GpsStatus status, void* result, int16_t length, DataRequest* request) {
  gps_set_done_flag(status, result, length, request);
  appWake();
}

// Listen-only watches: each answer that passes is kept in the heard
// packets (the foreground takes them with the tick work held off).
void heardTracking(GpsStatus status, void* result, int16_t, DataRequest* request) {
  if (status != 0 || result == nullptr) return;
  const auto& tracking = *static_cast<const TrackingStatusRecord*>(result);
  auto& heard = *static_cast<HeardPackets*>(request->user);
  if (tracking.sv < 1 || tracking.sv > HeardPackets::kSvs) return;
  heard.tracking[tracking.sv - 1] = tracking;
  heard.tracking_mask |= uint32_t{1} << (tracking.sv - 1);
  appWake();
}
// The newest level list or machine status, and its count.
template <auto kRecord, auto kCount>
void heardNewest(GpsStatus status, void* result, int16_t, DataRequest* request) {
  if (status != 0 || result == nullptr) return;
  auto& heard = *static_cast<HeardPackets*>(request->user);
  using Record = std::remove_reference_t<decltype(heard.*kRecord)>;
  heard.*kRecord = *static_cast<const Record*>(result);
  ++(heard.*kCount);
  appWake();
}
constexpr GpsCallback heardLevels = heardNewest<&HeardPackets::levels, &HeardPackets::levels_count>;
constexpr GpsCallback heardMachine = heardNewest<&HeardPackets::machine, &HeardPackets::machine_count>;

// The family's packets: the newest of each kind.
void heardFamily(const FamilyPacket& p, void* user) {
  auto& heard = *static_cast<HeardPackets*>(user);
  switch (p.kind) {
    case FamilyKind::fix:
      heard.fix = p.as<FamilyFixRecord>();
      ++heard.fix_count;
      break;
    case FamilyKind::primary_timing:
      heard.primary = p.as<PrimaryTimingRecord>();
      ++heard.primary_count;
      break;
    case FamilyKind::supplemental_timing:
      heard.supplemental = p.as<SupplementalTimingRecord>();
      ++heard.supplemental_count;
      break;
    case FamilyKind::selection_count:
      heard.counted_selection = p.as<SelectionCountRecord>();
      ++heard.counted_selection_count;
      break;
    case FamilyKind::none: return;
  }
  appWake();
}

void heardScale(void* user) {
  ++static_cast<HeardPackets*>(user)->scale_count;
  appWake();
}

// The I/O options as they pass: the raw packet's four bytes are the record.
struct IoOptionsSeen {
  RawPacketRecord packet{};
  IoOptionsRecord options{};
  bool seen = false;
};
void heardIoOptions(GpsStatus status, void* result, int16_t, DataRequest* request) {
  if (status != 0 || result == nullptr) return;
  auto& seen = *static_cast<IoOptionsSeen*>(request->user);
  std::memcpy(seen.options.option, seen.packet.data, sizeof seen.options.option);
  seen.seen = true;
  appWake();
}
constexpr RawPacketHeader kIoOptionsAnswer{0x35, 0x55, 0, sizeof(IoOptionsRecord)};

template <typename T>
void clear(T* value) {
  if (value) std::atomic_ref<T>(*value).store(0, std::memory_order_relaxed);
}

// The service routine's request, its callback swapped for the waking one
// before the tick work can deliver anything.
template <typename Request>
DataRequest* waking(GpsCallback callback, Request&& makeRequest) {
  CriticalSection held;  // the tick work is held off
  DataRequest* handle = makeRequest();
  if (handle) handle->callback = callback;
  return handle;
}

template <typename Result>
bool succeeded(Result r) {
  if constexpr (fd::kEdition106) return r != nullptr;
  else return r == 0;
}

class LibrarySensor final : public MonitorSensor {
 public:
  int16_t hookPosition(uint16_t* counter) override {
    clear(counter);
    return gps_register_standing_hook(position_, ITEM_HOOK_POSITION_LLA, hookBuffer(&position_record_), countAndWake,
                        counter);
  }
  int16_t hookVelocity(uint16_t* counter) override {
    clear(counter);
    return gps_register_standing_hook(velocity_, ITEM_HOOK_VELOCITY, hookBuffer(&velocity_record_), countAndWake,
                        counter);
  }
  int16_t hookAlmanac(uint32_t* svMask) override {
    if constexpr (fd::kEdition106) return GPS_ERR_INVALID_TYPE;
    clear(svMask);
    return gps_register_standing_hook(almanac_, ITEM_HOOK_ALMANAC_PAGE, &almanac_record_, markAndWake, svMask);
  }

  bool readSelection(SatelliteSelectionRecord* r) override { return succeeded(gps_read_selection(r)); }
  bool readHealth(ReceiverHealthRecord* r) override { return succeeded(gps_read_health(r)); }
  bool readPosition(PositionDisplayRecord* r, const TimeOffset* o) override {
    return succeeded(gps_read_position(r, o));
  }
  bool readCourseSpeed(CourseSpeedRecord* r, const TimeOffset* o) override {
    return succeeded(gps_read_course_speed(r, o, &course_));
  }
  bool almanacOk() override { return gps_sensor_almanac_ok() == 1; }
  uint32_t packetCount() override { return gps_packet_count(); }
  uint32_t lineReopens() override { return pc_lines_reopened(); }
  // The start-up's I/O options step (with the bare requests before it),
  // waiting as the service routines do.
  void resendIoOptions() override { gps_init_sensor(nullptr, nullptr, GPS_SERVICE_TIMEOUT); }

  DataRequest* requestSignalLevels(SignalLevelsRecord* record, DataRequest* request,
                                   uint16_t* counter) override {
    return waking(countAndWake, [&] { return gps_request_signal_levels(record, request, counter); });
  }
  DataRequest* requestTracking(uint8_t sv, TrackingStatusRecord* record, DataRequest* request,
                               uint16_t* counter) override {
    return waking(countAndWake, [&] { return gps_request_tracking(sv, record, request, counter); });
  }
  DataRequest* requestPage(PageKind kind, uint8_t sv, uint8_t* slot, DataRequest* request,
                           uint8_t* done) override {
    return waking(doneAndWake, [&]() -> DataRequest* {
      switch (kind) {
        case PageKind::kAlmanac: return gps_request_almanac_page(sv, slot, request, done);
        case PageKind::kUtc: return gps_request_utc_page(slot, request, done);
        case PageKind::kIonosphere: return gps_request_ionosphere_page(slot, request, done);
        case PageKind::kHealth: return gps_request_health_page(slot, request, done);
      }
      return nullptr;
    });
  }
  void cancel(DataRequest* handle) override {
    if (handle) gps_cancel(handle);
  }
  bool readGpsTime(GpsTimeRecord* r) override { return latest(ITEM_GPS_TIME, r); }
  bool readVersion(SoftwareVersionRecord* r) override { return latest(ITEM_SOFTWARE_VERSION, r); }
  int16_t watchIoOptions() override {
    if (io_watch_.item != 0) return 0;
    io_watch_ = DataRequest{};
    io_watch_.item = ITEM_HOOK_ANY_PACKET;
    io_watch_.params = const_cast<RawPacketHeader*>(&kIoOptionsAnswer);
    io_watch_.result = &io_seen_.packet;
    io_watch_.callback = heardIoOptions;
    io_watch_.user = &io_seen_;
    const int16_t status = gps_hook(&io_watch_, nullptr);
    if (status != 0) io_watch_.item = 0;
    return status;
  }
  bool readIoOptions(IoOptionsRecord* r) override {
    CriticalSection held;  // the tick work writes them
    if (!io_seen_.seen) return false;
    *r = io_seen_.options;
    return true;
  }
  void askIoOptions() override {
    RawPacketBlock block{};
    block.header = kIoOptionsAnswer;
    DataRequest send{};
    send.item = ITEM_RAW_PACKET;
    send.params = &block;
    gps_command(&send);  // send only: the watch takes the answer
  }
  void unhook() override {
    for (GpsStandingHook* hook : {&position_, &velocity_, &almanac_}) cancel(hook->handle);
    for (DataRequest* watch : {&tracking_watch_, &levels_watch_, &machine_watch_, &io_watch_}) gps_cancel(watch);
    gps_unwatch_family(&family_watch_);
    gps_unwatch_time_scale(&scale_watch_);
  }
  int16_t watchPassing(HeardPackets* heard) override {
    int16_t status = watch(tracking_watch_, ITEM_QUERY_TRACKING, &tracking_seen_, heardTracking, heard);
    if (status == 0) status = watch(levels_watch_, ITEM_QUERY_SIGNAL_LEVELS, &levels_seen_, heardLevels, heard);
    if (status == 0 && !fd::kEdition106)
      status = watch(machine_watch_, ITEM_QUERY_MACHINE_STATUS, &machine_seen_, heardMachine, heard);
    if (status == 0) {
      gps_unwatch_time_scale(&scale_watch_);
      status = gps_watch_time_scale(&scale_watch_, &heard->scale, heardScale, heard);
    }
    return status;
  }
  int16_t watchFamily(HeardPackets* heard) override {
    if constexpr (fd::kEdition106) return -1;
    gps_unwatch_family(&family_watch_);
    return gps_watch_family(&family_watch_, heardFamily, heard);
  }
  void takeHeard(HeardPackets* heard, HeardPackets* to) override {
    CriticalSection held;  // the tick work writes them
    MonitorSensor::takeHeard(heard, to);
  }

  // The tick work decodes and raises the value while it holds the program
  // off; taking the value with the tick work held off orders those writes
  // before everything the caller reads next.
  uint16_t take(uint16_t* value) override { return takeHeld(value); }
  uint8_t take(uint8_t* value) override { return takeHeld(value); }

 private:
  template <typename T>
  static T takeHeld(T* value) {
    if (std::atomic_ref<T>(*value).load(std::memory_order_relaxed) == 0) return 0;
    CriticalSection held;  // the tick work is held off
    return takeAtomic(value);
  }
  // Edition 1.06 hooks need a result buffer; edition 1.08 counts the
  // position and velocity packets without decoding them.
  static void* hookBuffer(void* record) { return fd::kEdition106 ? record : nullptr; }

  template <typename Record>
  static bool latest(int16_t item, Record* record) {
    DataRequest r{};
    r.item = item;
    r.result = record;
    return gps_get_data(&r) == 0;
  }

  static int16_t watch(DataRequest& request, int16_t item, void* result, GpsCallback callback,
                       HeardPackets* heard) {
    gps_cancel(&request);
    request = DataRequest{};
    request.item = item;
    request.result = result;
    request.callback = callback;
    request.user = heard;
    return gps_watch_answers(&request, nullptr);
  }

  GpsStandingHook position_, velocity_, almanac_;
  DataRequest tracking_watch_{}, levels_watch_{}, machine_watch_{}, io_watch_{};
  IoOptionsSeen io_seen_{};
  FamilyWatch family_watch_{};
  GpsScaleWatch scale_watch_{};
  TrackingStatusRecord tracking_seen_{};  // the watches' decoded answers
  SignalLevelsRecord levels_seen_{};
  MachineStatusRecord machine_seen_{};
  PositionRecord position_record_{};
  VelocityRecord velocity_record_{};
  SatelliteAlmanacRecord almanac_record_{};
  CourseMemory course_{};  // the course shown while the receiver is slow
};

}  // namespace

MonitorSensor& librarySensor() {
  static LibrarySensor sensor;
  return sensor;
}

}  // namespace monitor
