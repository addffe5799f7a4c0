// The read-only view of the latest fix, from the library's latest copies,
// and the share as the program runs it.
#include <cmath>
#include <cstring>
#include <numbers>

#include "app/share/share.h"
#include "sensor/library.h"
#include "sensor/slots.h"
#include "sensor/time_scale.h"

namespace {

// The records' angles are in radians and the view's in degrees.
constexpr double kDegrees = 180.0 / std::numbers::pi;
constexpr double kGpsEpoch = 315964800.0;  // 1980-01-06 in seconds since 1970
constexpr double kWeekSeconds = 604800.0;

// Copies the slot's latest record; false when none was stored yet.
template <typename Record>
bool latest(int16_t slot, Record* out) {
  const uint8_t* copy = gps_slot_read_begin(slot);
  if (copy == nullptr) return false;
  // The size comes from `Record`, so the caller must pass the type that the slot stores. The copy
  // is finished before the read is ended, and nothing keeps a pointer into the slot.
  std::memcpy(out, copy, sizeof *out);
  gps_slot_read_end(slot);
  return true;
}

// The dimension code of the selection as the protocol's mode.
int modeOf(uint8_t selection_mode) {
  switch (selection_mode & kSelectionDimensionMask) {
    case 4: return 3;
    case 3: return 2;
    default: return 1;
  }
}

// The fix's time of week in the week of the latest GPS time: the time
// packet may come from the week before or after the fix's.
bool fixTime(float time_of_fix, bool fixesInUtc, double* unix_seconds) {
  GpsTimeRecord t{};
  if (!latest(ITEM_GPS_TIME, &t)) return false;
  // The negated comparisons also turn away NaN. Without a positive UTC offset the fix gets no
  // time.
  if (!(t.time_of_week >= 0) || t.week <= 0 || !(t.utc_offset > 0) || !std::isfinite(time_of_fix))
    return false;
  GpsTimeScale scale;
  if (fixesInUtc) {
    IoOptionsRecord utc{};
    // An options record made up here tells the scale that fixes are in UTC, so it need not be
    // inferred.
    utc.option[2] = kIoTimingUtcBit;
    gps_scale_io_options(&scale, utc);
  }
  gps_scale_gps_time(&scale, t);
  gps_scale_fix(&scale, time_of_fix);
  float utc = 0;
  if (!gps_scale_fix_utc(&scale, time_of_fix, &utc)) return false;
  double week = t.week;
  // Compares the fix with the report's own UTC time of week. A report at 100 s with offset 18
  // gives 82; a fix at 604790 then drifts by 604708, over half a week, so it belongs to the week
  // before.
  const double drift = static_cast<double>(utc) - (t.time_of_week - t.utc_offset);
  if (drift > kWeekSeconds / 2) week -= 1;
  if (drift < -kWeekSeconds / 2) week += 1;
  *unix_seconds = kGpsEpoch + week * kWeekSeconds + utc;
  return true;
}

}  // namespace

void shareReadLatest(ShareView* view, std::span<const TrackingStatusRecord> sky, bool fixesInUtc) {
  // Filled locally and assigned at the end, so nothing from an earlier view survives. A slot
  // without a record leaves its fields at their defaults.
  ShareView v;
  SatelliteSelectionRecord selection{};
  const bool selected = latest(ITEM_SAT_SELECTION, &selection);
  PositionRecord position{};
  if (latest(ITEM_POSITION_LLA, &position)) {
    v.has_position = true;
    v.latitude = position.latitude * kDegrees;
    v.longitude = position.longitude * kDegrees;
    v.altitude = position.altitude;
    v.time_of_fix = position.time_of_fix;
    v.has_time = fixTime(position.time_of_fix, fixesInUtc, &v.time);
  }
  // A position without a selection counts as 2-D only, so its altitude is not sent to clients.
  v.mode = selected ? modeOf(selection.mode) : (v.has_position ? 2 : 0);
  ReceiverHealthRecord health{};
  v.fixing = latest(ITEM_HEALTH, &health) ? health.status == 0 : v.mode >= 2;
  VelocityRecord velocity{};
  if (latest(ITEM_VELOCITY, &velocity)) {
    v.has_velocity = true;
    v.speed = std::hypot(velocity.east, velocity.north);
    // East comes first so that the angle runs clockwise from north: due east gives 90, and due
    // west gives -90, which becomes 270.
    double track = std::atan2(velocity.east, velocity.north) * kDegrees;
    v.track = track < 0 ? track + 360.0 : track;
    v.climb = velocity.f8;  // the up component
  }
  // The upper four bits of the mode hold the number of satellites used, so 0x54 means 5. The cap
  // is for the loop over `sv` below.
  const int used = selected ? std::min<int>(selection.mode >> 4, sizeof selection.sv) : 0;
  if (selected) {
    v.has_dops = true;
    v.pdop = selection.pdop;
    v.hdop = selection.hdop;
    v.vdop = selection.vdop;
    v.tdop = selection.tdop;
  }
  for (const TrackingStatusRecord& t : sky) {
    // Further satellites are left out once the view's array is full.
    if (v.satellite_count == kShareSatellitesMax) break;
    ShareSatellite& s = v.satellites[v.satellite_count++];
    s.prn = t.sv;
    s.elevation = t.elevation * kDegrees;
    const double az = t.azimuth * kDegrees;
    s.azimuth = az < 0 ? az + 360.0 : az;
    s.level = t.signal_level;
    for (int i = 0; i < used; ++i) s.used = s.used || selection.sv[i] == t.sv;
  }
  *view = v;
}

SensorShare::SensorShare(std::string serve, std::string device, int shmUnit, bool fixesInUtc)
    : serve_(std::move(serve)), device_(std::move(device)), shm_unit_(shmUnit), fixes_in_utc_(fixesInUtc) {}

// Defined here because the classes behind the unique_ptrs are only forward-declared where
// SensorShare is.
SensorShare::~SensorShare() = default;

bool SensorShare::open(std::FILE* err) {
  if (shm_unit_ >= 0) {
    clock_ = std::make_unique<ClockShare>();
    if (clock_->open(shm_unit_) != ShareError::kNone) {
      std::fprintf(err, "Error: Cannot share the time in segment %d (key 0x%08X): %s\n", shm_unit_,
                   kShareShmKeyBase + static_cast<uint32_t>(shm_unit_), std::strerror(errno));
      return false;
    }
    time_source_ = std::make_unique<TimeSource>();
  }
  // Having no server is a success; hook() and feed() tell what was opened by testing the pointers.
  if (serve_.empty()) return true;
  ServeAddress address;
  if (!parseServeAddress(serve_, &address)) {
    std::fprintf(err, "Error: --serve needs [ADDRESS:]PORT (a dotted IPv4 address, port 1..65535): '%s'\n",
                 serve_.c_str());
    return false;
  }
  server_ = std::make_unique<FixServer>(device_);
  if (server_->open(address) != ShareError::kNone) {
    std::fprintf(err, "Error: Cannot serve on %s: %s\n", serve_.c_str(), std::strerror(errno));
    // Reset only after the message, since destroying the server could change errno. Without it
    // hook() would offer a server that is not listening.
    server_.reset();
    return false;
  }
  return true;
}

// Call this after open(), which creates what it looks for. The hook keeps `this`, so the share
// must outlive the loop's use of it.
PcLoopHook SensorShare::hook() {
  PcLoopHook h;
  if (server_ == nullptr && clock_ == nullptr) return h;
  if (server_ != nullptr) {
    h.fd = server_->fd();
    h.ready = [](void* share) { static_cast<SensorShare*>(share)->server_->serve(); };
  }
  // This feed passes no tracking answers, so the satellites' list stays empty on this path.
  h.pass = [](void* share) { static_cast<SensorShare*>(share)->feed(); };
  h.context = this;
  return h;
}

void SensorShare::feed(std::span<const TrackingStatusRecord> sky) {
  if (server_ == nullptr && clock_ == nullptr) return;
  ShareView view;
  // One view serves both the clients and the clock, so they work from the same reading.
  shareReadLatest(&view, sky, fixes_in_utc_);
  if (server_ != nullptr) server_->publish(view);
  if (clock_ != nullptr) followTime(view);
}

void SensorShare::followTime(const ShareView& view) {
  // Tried on each feed, so the hooks go in once the library is open; until then the clock is left
  // alone.
  if (!time_source_->start()) return;
  TimeSample sample;
  // The segment is written only for a sample not handed out before, so a feed without news does
  // not repeat an old time.
  if (time_source_->take(view, &sample)) clock_->write(sample);
}
