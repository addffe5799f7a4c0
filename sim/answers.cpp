// What the sensor does with each request: the request table and handlers.
#include <algorithm>
#include <cmath>

#include "sim/sensor.h"

namespace fd::sim {

// Finds the handler for an incoming request by its id and runs it, with the faults configured for
// that id in force meanwhile. handle() holds those faults in suppress_answers_ and extra_delay_ms_
// just while the handler runs. Payload length often decides what a request means: for several
// settings an empty payload asks for the value, the full length stores a new one and then reports
// it, and other lengths are dropped without an answer.
struct Sensor::Handler {
  uint8_t id;
  bool in_106;  // known in 1.06 mode
  void (Sensor::*on)(const Packet&);
};

// Request id, known in 1.06 mode, handler.
const Sensor::Handler Sensor::kHandlers[] = {
    {0x1F, true, &Sensor::on_version},        {0x21, true, &Sensor::on_time},
    {0x24, true, &Sensor::on_selection},      {0x26, true, &Sensor::on_health},
    {0x27, true, &Sensor::on_levels},         {0x37, true, &Sensor::on_position},
    {0x3C, true, &Sensor::on_tracking},       {0x3A, true, &Sensor::on_raw},
    {0x38, true, &Sensor::on_page},           {0x2E, true, &Sensor::on_set_time},
    {0x32, true, &Sensor::on_set_position},   {0x35, true, &Sensor::on_io_options},
    {0x3B, false, &Sensor::on_ephemeris_status}, {0x2C, false, &Sensor::on_operating},
    {0x39, false, &Sensor::on_sat_enable},    {0x71, false, &Sensor::on_filter},
    {0x73, false, &Sensor::on_altitude_filter}, {0x75, false, &Sensor::on_solution_mode},
    {0x8E, false, &Sensor::on_super},         {0x1E, false, &Sensor::on_clear_memory},
    {0x25, false, &Sensor::on_reset},         {0x22, false, &Sensor::on_accept},
    {0x2A, false, &Sensor::on_accept},
};

void Sensor::handle(const Packet& p) {
  const Handler* h = nullptr;
  // In 1.06 mode a row with in_106 false is passed over, so 0x8E ends up unknown there, exactly
  // like an id that has no row.
  for (const Handler& k : kHandlers)
    if (k.id == p.id && (k.in_106 || c_.edition != 106)) h = &k;
  std::string note;
  if (!h) note = " ignored: not a request of this sensor";
  // The no-answer fault does not skip the handler: a set request still changes the sensor's state,
  // as if just the reply had been lost.
  suppress_answers_ = c_.faults.no_answer.count(p.id) != 0;
  auto late = c_.faults.late_answer.find(p.id);
  extra_delay_ms_ = late == c_.faults.late_answer.end() ? 0 : late->second;
  if (h && suppress_answers_) note = " fault:no-answer";
  if (h && extra_delay_ms_) note = " fault:late+" + std::to_string(extra_delay_ms_) + "ms";
  // Logged before the handler runs, so the request is recorded ahead of anything the handler
  // causes, and unknown requests are recorded as well.
  transcript_.add(now_, false, p, note);
  if (h) (this->*h->on)(p);
  // Cleared again so that packets sent outside a request do not inherit its faults.
  suppress_answers_ = false;
  extra_delay_ms_ = 0;
}

void Sensor::on_version(const Packet&) {
  // Navigation and signal processor versions: major, minor, month, day, year - 1900.
  if (c_.edition == 106) answer({0x45, {1, 6, 3, 14, 95, 1, 4, 2, 20, 95}});
  else answer({0x45, {1, 8, 6, 12, 96, 1, 5, 5, 30, 96}});
}

void Sensor::on_time(const Packet&) { answer(gps_time()); }
void Sensor::on_selection(const Packet&) { answer(selection()); }

void Sensor::on_health(const Packet&) {
  answer(health());
  answer(machine_status());
}

void Sensor::on_levels(const Packet&) { answer(levels()); }

void Sensor::on_position(const Packet&) {
  if (!has_fix()) return;
  // Both answers carry the same whole second: at 1234.7 s into the week, position and velocity are
  // both for 1234.
  double tof = std::floor(tow());
  answer(position_lla(tof));
  answer(velocity(tof));
}

// An SV number of 0 asks for every SV the request applies to.
void Sensor::on_tracking(const Packet& p) {
  if (p.data.size() != 1 || p.data[0] > kSvCount) return;
  // A specific SV is answered even when view() does not list it; 0 walks view() instead.
  if (p.data[0] != 0) return answer(tracking(p.data[0]));
  for (const SvView& v : view()) answer(tracking(v.sv));
}

void Sensor::on_raw(const Packet& p) {
  // No upper limit is needed on the number: one that matches no SV in view simply gets no answer.
  if (p.data.size() != 1) return;
  // Raw measurements exist only for SVs being tracked.
  for (const SvView& v : view())
    if (p.data[0] == 0 || p.data[0] == v.sv) answer(raw_measurement(v));
}

void Sensor::on_ephemeris_status(const Packet& p) {
  if (p.data.size() != 1 || p.data[0] > kSvCount) return;
  if (p.data[0] != 0) return answer(ephemeris_status(p.data[0]));
  for (const SvView& v : view()) answer(ephemeris_status(v.sv));
}

void Sensor::on_page(const Packet& p) {
  Reader r(p.data);
  uint8_t op = r.u8(0), type = r.u8(1), sv = r.u8(2);
  const PageKind* k = page_kind(type);
  // Page kinds that are not per SV accept any sv value. A true sv_ok also means k is not null,
  // which the uses of k->body below rely on.
  bool sv_ok = k && (!k->per_sv || (sv >= 1 && sv <= kSvCount));
  Packet refused{0x58, {0, type, sv}};
  if (op == 1 && p.data.size() == 3) {
    const Bytes* kept = sv_ok ? pages_.get(type, sv) : nullptr;
    // Declared out here because kept may point to it until the page has been copied into the
    // answer.
    Bytes made;
    if (!kept && sv_ok && type == kPageEphemeris && has_fix()) {
      // The reference time is rounded down to a two-hour step: 10000 s gives 7200 s. A page stored
      // earlier takes precedence over this made one.
      made = ephemeris_body(sky_, sv, week(), std::floor(tow() / 7200.0) * 7200.0);
      kept = &made;
    }
    if (!kept) return answer(refused);  // no such page yet
    Packet page{0x58, {2, type, sv, k->body}};
    page.data.insert(page.data.end(), kept->begin(), kept->end());
    return answer(page);
  }
  if (op == 2) {
    // The upload is a four-byte header (operation, type, sv, body length) and the body; both the
    // length byte and the real size must agree with the page kind.
    bool ok = sv_ok && r.u8(3) == k->body && p.data.size() == 4u + k->body;
    if (!ok) return answer(refused);
    pages_.put(type, sv, Bytes(p.data.begin() + 4, p.data.end()));
    // The almanac counts from the upload that completes it; further pages leave that moment alone,
    // and an incomplete set clears it.
    if (!pages_.almanac_complete()) alm_since_.reset();
    else if (!alm_since_) alm_since_ = now_;
    return answer({0x58, {3, type, sv}});
  }
}

void Sensor::on_set_time(const Packet& p) {
  if (p.data.size() != 6) return;
  bool take = !c_.refuse_time;
  // A moment still in the future is brought forward to now, while a past one is kept: at 5000,
  // 90000 becomes 5000 but 1000 stays. The six data bytes are not read.
  if (take && (!time_since_ || *time_since_ > now_)) time_since_ = now_;
  answer({0x4E, {static_cast<uint8_t>(take ? 'Y' : 'N')}});
}

void Sensor::on_set_position(const Packet& p) {
  if (p.data.size() != 12) return;
  // Same rule as for the time: the position counts as known from now at the latest. The
  // coordinates are not read and no answer is sent.
  if (!pos_since_ || *pos_since_ > now_) pos_since_ = now_;
}

void Sensor::on_io_options(const Packet& p) {
  if (p.data.size() == 4) std::copy(p.data.begin(), p.data.end(), io_.begin());
  else if (!p.data.empty()) return;
  answer({0x55, Bytes(io_.begin(), io_.end())});
}

void Sensor::on_operating(const Packet& p) {
  // 17 bytes are one code and four 4-byte floats, at offsets 1, 5, 9 and 13.
  if (p.data.size() == 17) {
    Reader r(p.data);
    // A code of 0 and negative masks leave the setting as it is.
    if (r.u8(0) != 0) dynamics_ = r.u8(0);
    // A NaN fails the >= 0 test too, so it also leaves the mask unchanged.
    for (int i = 0; i < 4; ++i)
      if (r.f32(1 + 4 * i) >= 0) masks_[i] = r.f32(1 + 4 * i);
  } else if (!p.data.empty()) {
    return;
  }
  Writer w;
  w.u8(dynamics_);
  for (float m : masks_) w.f32(m);
  answer({0x4C, w.take()});
}

void Sensor::on_sat_enable(const Packet& p) {
  if (p.data.size() != 2 || p.data[1] < 1 || p.data[1] > kSvCount) return;
  // Operation 1 enables, 2 disables, anything else asks.
  if (p.data[0] == 1) disabled_.erase(p.data[1]);
  if (p.data[0] == 2) disabled_.insert(p.data[1]);
  // The flag reports disabled as 1 and enabled as 0, unlike the operation codes of the request.
  answer({0x59, {static_cast<uint8_t>(disabled_.count(p.data[1]) ? 1 : 0), p.data[1]}});
}

void Sensor::on_filter(const Packet& p) {
  if (p.data.size() == filter_.size()) std::copy(p.data.begin(), p.data.end(), filter_.begin());
  else if (!p.data.empty()) return;
  // The answer spreads the setting's four single bytes into shorts.
  Reader r(filter_);
  Writer w;
  w.u8(r.u8(0)).f32(r.f32(1));
  for (int i = 5; i <= 8; ++i) w.i16(r.u8(i));
  // The byte at offset 25 is widened as well, so the 26 bytes read here become 31 in the answer.
  w.f32(r.f32(9)).f32(r.f32(13)).f32(r.f32(17)).f32(r.f32(21)).i16(r.u8(25));
  answer({0x72, w.take()});
}

void Sensor::on_altitude_filter(const Packet& p) {
  if (p.data.size() == 4) alt_filter_ = Reader(p.data).f32(0);
  else if (!p.data.empty()) return;
  answer({0x74, Writer().f32(alt_filter_).take()});
}

void Sensor::on_solution_mode(const Packet& p) {
  if (p.data.size() == 1) solution_mode_ = p.data[0];
  else if (!p.data.empty()) return;
  answer({0x76, {solution_mode_}});
}

void Sensor::on_super(const Packet& p) {
  if (p.data.empty()) return;
  if (p.data[0] == 0x20) {
    // A lone 0x20 asks for a fix without touching xfix_on_; a second byte switches it first, and
    // the fix is sent either way.
    if (p.data.size() >= 2) xfix_on_ = p.data[1] != 0;
    return answer(extended_fix(std::floor(tow())));
  }
  // Other subcodes are echoed unchanged.
  answer({0x8F, p.data});
}

void Sensor::on_clear_memory(const Packet& p) {
  // Needs exactly one byte, 0x4B; any other payload does nothing.
  if (p.data.size() == 1 && p.data[0] == 0x4B) restart_acquisition(true);
}

void Sensor::on_reset(const Packet&) { restart_acquisition(false); }

// Takes two kinds of setting and answers neither; a wrong length leaves the stored value as it
// was.
void Sensor::on_accept(const Packet& p) {
  if (p.id == 0x22 && p.data.size() == 1) fix_mode_ = p.data[0];
  if (p.id == 0x2A && p.data.size() == 4) alt_2d_ = Reader(p.data).f32(0);
}

}  // namespace fd::sim
