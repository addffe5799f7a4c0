/*
 * Works out whether times of fix are in GPS time or UTC, and turns them into UTC on request. The
 * watch hooks two packet types; report_passed hands each good one to gps_scale_packet, which
 * decodes it into the shared GpsTimeScale record. Every accepted offset, report time or fix time
 * runs infer again, until an I/O options report fixes the scale and ends the guessing.
 */
#include "sensor/time_scale.h"

#include <cmath>
#include <cstring>

#include "sensor/convert.h"
#include "sensor/wire.h"

namespace {

// Distance of two times of week, across the week's end.
double apart(double a, double b) {
  // 604790 and 10 differ by 604780, more than half a week, so the distance is 604800 - 604780 = 20
  // seconds.
  double d = std::fabs(a - b);
  if (d > GPS_SECONDS_PER_WEEK / 2) d = GPS_SECONDS_PER_WEEK - d;
  return d;
}

// One correction each way is enough for values less than a week out of range: 5 - 18 = -13 becomes
// 604787.
double wrap_week(double t) {
  if (t < 0) t += GPS_SECONDS_PER_WEEK;
  if (t >= GPS_SECONDS_PER_WEEK) t -= GPS_SECONDS_PER_WEEK;
  return t;
}

bool time_of_week(float t) { return std::isfinite(t) && t >= 0 && t < GPS_SECONDS_PER_WEEK; }

// With no report of the setting: whichever of GPS time and GPS time less
// the offset the latest fix lies nearer.
void infer(GpsTimeScale* s) {
  if (s->from_options || !s->have_offset || !s->have_time || !s->have_fix) return;
  const double as_gps = apart(s->last_fix, s->time_of_week);
  const double as_utc = apart(s->last_fix, wrap_week(s->time_of_week - s->utc_offset));
  // With report time 1000, offset 18 and fix 983, as_gps is 17 and as_utc is 1, so UTC wins. A tie
  // goes to GPS.
  s->scale = as_utc < as_gps ? GPS_FIX_SCALE_UTC : GPS_FIX_SCALE_GPS;
}

void report_passed(GpsStatus status, void* result, int16_t, DataRequest* request) {
  if (status != 0 || result == nullptr) return;
  auto* w = static_cast<GpsScaleWatch*>(request->user);
  const auto& r = *static_cast<const RawPacketRecord*>(result);
  gps_scale_packet(w->scale, r.header.response_id, r.data, r.header.expected_length);
  // Runs after the record is updated, so the callback sees the new scale.
  if (w->fn) w->fn(w->user);
}

}  // namespace

void gps_scale_io_options(GpsTimeScale* s, const IoOptionsRecord& options) {
  s->scale = (options.option[2] & kIoTimingUtcBit) ? GPS_FIX_SCALE_UTC : GPS_FIX_SCALE_GPS;
  s->from_options = true;
}

void gps_scale_offset(GpsTimeScale* s, float utc_offset) {
  // A refused offset leaves an earlier good one in place.
  if (!std::isfinite(utc_offset) || utc_offset <= 0 || utc_offset > 255) return;
  s->utc_offset = utc_offset;
  s->have_offset = true;
  infer(s);
}

void gps_scale_gps_time(GpsTimeScale* s, const GpsTimeRecord& time) {
  if (!time_of_week(time.time_of_week)) return;
  s->time_of_week = time.time_of_week;
  s->have_time = true;
  gps_scale_offset(s, time.utc_offset);
  // Needed when the offset was refused above: the new time is then weighed with the offset already
  // held.
  infer(s);
}

void gps_scale_fix(GpsTimeScale* s, float time_of_fix) {
  if (!time_of_week(time_of_fix)) return;
  s->last_fix = time_of_fix;
  s->have_fix = true;
  infer(s);
}

void gps_scale_packet(GpsTimeScale* s, uint8_t id, const uint8_t* data, int16_t length) {
  if (id == 0x55 && length == static_cast<int16_t>(sizeof(IoOptionsRecord))) {
    IoOptionsRecord options;
    gps_copy_bytes(&options, data, length);
    gps_scale_io_options(s, options);
  } else if (id == 0x41 && length == static_cast<int16_t>(sizeof(GpsTimeRecord))) {
    GpsTimeRecord time;
    gps_order4(&time.time_of_week, data);
    uint16_t week;
    // The week sits at byte 4 of the packet, which need not be aligned for a 16-bit read, hence
    // the copy.
    std::memcpy(&week, data + 4, sizeof week);
    time.week = static_cast<int16_t>(gps_order16(week));
    gps_order4(&time.utc_offset, data + 6);
    gps_scale_gps_time(s, time);
  }
}

bool gps_scale_fix_utc(const GpsTimeScale* s, float time_of_fix, float* utc) {
  *utc = time_of_fix;
  if (s->scale == GPS_FIX_SCALE_UTC) return true;
  if (s->scale != GPS_FIX_SCALE_GPS || !s->have_offset) return false;
  *utc = static_cast<float>(wrap_week(static_cast<double>(time_of_fix) - s->utc_offset));
  return true;
}

GpsStatus gps_watch_time_scale(GpsScaleWatch* w, GpsTimeScale* scale, void (*fn)(void* user), void* user) {
  // Filled in before hooking, because report_passed reads these fields through the same pointer.
  w->scale = scale;
  w->fn = fn;
  w->user = user;
  // The time report and the I/O options report, as they came.
  constexpr uint8_t kIds[2] = {0x41, 0x55};
  constexpr int16_t kLengths[2] = {sizeof(GpsTimeRecord), sizeof(IoOptionsRecord)};
  return gps_hook_raw_packets(&w->hooks, 2, kIds, kLengths, report_passed, w);
}

void gps_unwatch_time_scale(GpsScaleWatch* w) { gps_cancel_raw_packets(&w->hooks); }
