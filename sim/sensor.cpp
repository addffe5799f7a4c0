#include "sim/sensor.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "sim/wander.h"

namespace fd::sim {
namespace {

constexpr int64_t kGpsEpochUnix = 315964800;  // 1980-01-06 00:00:00 UTC
constexpr double kEarthRadius = 6371000.0;

int64_t ms(double s) { return static_cast<int64_t>(std::llround(s * 1000.0)); }

}  // namespace

Sensor::Sensor(Config c)
    : c_(std::move(c)), sky_(c_.faults.seed), faults_(c_.faults), awake_(!c_.start_asleep) {
  int64_t unix = c_.start_unix ? *c_.start_unix : static_cast<int64_t>(std::time(nullptr));
  // The offset is added because GPS time runs ahead of UTC by it: a start one second after the GPS
  // epoch, with an offset of 18, gives 19000 ms.
  gps0_ms_ = (unix - kGpsEpochUnix + c_.utc_offset_s) * 1000;
  week_start_ = static_cast<double>(gps0_ms_ / 1000 / kWeekSeconds * kWeekSeconds);
  if (c_.start_state == StartState::Warm) {
    fill_almanac(pages_, sky_, week(), c_.utc_offset_s);
    collected_ = true;
    // All three are known from time 0, so with the default delays fix_at() gives 15000 ms instead
    // of 90000.
    time_since_ = pos_since_ = alm_since_ = 0;
  } else {
    time_since_ = ms(c_.fix_delay_s / 2);
  }
}

double Sensor::tow() const { return std::fmod(gps_seconds(), static_cast<double>(kWeekSeconds)); }

Geodetic Sensor::truth() const {
  double t = static_cast<double>(now_) / 1000.0;
  double r = kEarthRadius + c_.start.alt;
  double north = c_.speed_mps * std::cos(c_.course_deg * kDeg) * t;
  double east = c_.speed_mps * std::sin(c_.course_deg * kDeg) * t;
  Geodetic g = c_.start;
  g.lat = std::clamp(g.lat + north / r, -89.9 * kDeg, 89.9 * kDeg);
  g.lon = std::remainder(g.lon + east / (r * std::cos(c_.start.lat)), 2 * kPi);
  return g;
}

Geodetic Sensor::reported() const {
  Geodetic g = truth();
  FixError e = fix_error(c_.faults.seed, c_.jitter_m, static_cast<double>(now_) / 1000.0);
  double r = kEarthRadius + g.alt;
  g.lat += e.north / r;
  g.lon += e.east / (r * std::cos(g.lat));
  g.alt += e.up;
  return g;
}

std::array<double, 3> Sensor::reported_velocity() const {
  FixError e = fix_error(c_.faults.seed, c_.jitter_m, static_cast<double>(now_) / 1000.0);
  double course = c_.course_deg * kDeg;
  return {c_.speed_mps * std::sin(course) + e.v_east, c_.speed_mps * std::cos(course) + e.v_north, e.v_up};
}

std::vector<SvView> Sensor::view() const { return sky_.in_view(truth(), gps_seconds(), week_start_); }

std::vector<SvView> Sensor::used() const {
  std::vector<SvView> v = view();
  // Dropped before the selection, so the next strongest SV takes a disabled one's place.
  std::erase_if(v, [&](const SvView& s) { return disabled_.count(s.sv) != 0; });
  return Sky::select(std::move(v), c_.edition == 106 ? 4 : 8);
}

int64_t Sensor::fix_at() const {
  int64_t f = acquire_from_ + ms(c_.fix_delay_s);
  if (time_since_ && pos_since_ && alm_since_) {
    // The warm delay runs from whichever came last, even if that is still ahead: acquisition from
    // 200 s with the position known at 210 s gives 225 s by default, earlier than the full 290 s.
    int64_t ready = std::max({acquire_from_, *time_since_, *pos_since_, *alm_since_});
    f = std::min(f, ready + ms(c_.warm_delay()));
  }
  return f;
}

void Sensor::update_state() {
  if (!fixed_since_ && now_ >= fix_at()) {
    // Read once, before time_since_ and pos_since_ change below, because fix_at() depends on them.
    // It is the moment the fix fell due, which may be earlier than now_.
    int64_t at = fix_at();
    fixed_since_ = at;
    if (!first_fix_) first_fix_ = at;
    if (!time_since_ || *time_since_ > at) time_since_ = at;
    if (!pos_since_ || *pos_since_ > at) pos_since_ = at;
    transcript_.note(at, "fix");
  }
  if (fixed_since_ && !collected_ && now_ >= *fixed_since_ + ms(c_.almanac_time_s)) {
    int64_t at = *fixed_since_ + ms(c_.almanac_time_s);
    fill_almanac(pages_, sky_, week(), c_.utc_offset_s);
    collected_ = true;
    if (!alm_since_) alm_since_ = at;
    transcript_.note(at, "almanac collected");
  }
}

void Sensor::restart_acquisition(bool forget) {
  // A fix already due must be recorded before it is wiped, or first_fix_ would miss it.
  update_state();
  fixed_since_.reset();
  acquire_from_ = now_;
  if (forget) {
    pages_.clear();
    collected_ = false;
    pos_since_.reset();
    alm_since_.reset();
    time_since_ = now_ + ms(c_.fix_delay_s / 2);
  }
  transcript_.note(now_, forget ? "memory cleared: cold start" : "reset");
}

// The stream goes out on whole GPS seconds, the status packets half a second
// after every fifth (x3.5 s); no other half second has anything to do.
int64_t Sensor::next_tick_after(int64_t t) const {
  // With gps0_ms_ a multiple of 5000, ticks follow at 3000, 3500, 4000 and 5000; 4500 is skipped
  // because 4 is not 3 modulo 5.
  int64_t gps = gps0_ms_ + t + 500;
  while (gps % 1000 != 0 && gps / 1000 % 5 != 3) gps += 500;
  return gps - gps0_ms_;
}

int64_t Sensor::next_event_ms() const {
  int64_t t = next_half_;
  if (!due_.empty()) t = std::min(t, due_.begin()->first);
  return t;
}

void Sensor::advance(int64_t ms_forward) {
  int64_t target = now_ + std::max<int64_t>(ms_forward, 0);
  for (;;) {
    int64_t t = next_event_ms();
    if (t > target) break;
    now_ = t;
    update_state();
    // A queued packet goes before a tick of the same moment, and one at a time: the loop looks
    // again, so equal times drain in the order queued.
    if (!due_.empty() && due_.begin()->first == t) {
      Due d = std::move(due_.begin()->second);
      due_.erase(due_.begin());
      emit(d);
      continue;
    }
    if ((gps0_ms_ + next_half_) % 1000 == 0) {
      second_tick();
    } else {
      status_tick();
    }
    next_half_ = next_tick_after(next_half_);
  }
  now_ = target;
  // The last event may lie before the target, so state changes that fall in between are caught
  // here.
  update_state();
}

Bytes Sensor::take_output() {
  Bytes b = std::move(out_);
  out_.clear();
  return b;
}

void Sensor::emit(const Due& d) {
  if (line_gone()) {
    if (!gone_noted_) transcript_.note(*c_.faults.hangup_ms, "line gone");
    gone_noted_ = true;
    return;
  }
  if (!awake_ || !listener_ || faults_.silent_at(now_)) return;
  if (!faults_.mangles()) {
    append_frame(out_, d.packet.id, d.packet.data);
    transcript_.add(now_, true, d.packet, d.note);
    return;
  }
  std::string note = d.note;
  Bytes line = faults_.apply(d.packet, note);
  out_.insert(out_.end(), line.begin(), line.end());
  transcript_.add(now_, true, d.packet, note);
}

void Sensor::second_tick() {
  if (timing()) return timing_second();
  double tof = std::floor(tow() + 0.5);
  bool old = c_.edition == 106;
  const std::string u = " unsolicited";
  if (has_fix()) {
    if (io_[0] & 0x02) emit({position_lla(tof), u});
    if (!old && (io_[0] & 0x01)) emit({position_xyz(tof), u});
    if (io_[1] & 0x02) emit({velocity(tof), u});
    if (!old && xfix_on_) emit({extended_fix(tof), u});
    if (io_[3] & 0x01)
      for (const SvView& v : used()) emit({raw_measurement(v), u});
  }
  emit({selection(), u});
  if (!old) emit({Packet{0x82, {0x02}}, u});
}

void Sensor::status_tick() {
  const std::string u = " unsolicited";
  if (!timing()) emit({gps_time(), u});
  emit({health(), u});
  emit({machine_status(), u});
}

void Sensor::answer(Packet p, const std::string& note) {
  if (suppress_answers_) return;
  // Equal keys in a multimap keep insertion order, so several answers to one request leave in the
  // order given.
  due_.emplace(now_ + c_.answer_delay_ms + extra_delay_ms_, Due{std::move(p), note});
}

void Sensor::receive(std::span<const uint8_t> bytes) {
  update_state();
  if (line_gone() || !awake_ || faults_.silent_at(now_)) return;
  for (uint8_t b : bytes)
    if (auto p = reader_.feed(b)) handle(*p);
}

}  // namespace fd::sim
