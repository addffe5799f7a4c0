// The JSON format: one object per packet, one a line (JSON Lines), with the
// decoded record's fields; times as ISO 8601 with their time scale.
#include <cinttypes>

#include "sensor/convert.h"
#include "sensor/family.h"
#include "sensor/library.h"
#include "sensor/reports.h"
#include "tools/dump/writers.h"

namespace {

// One object being written: fields are separated as they come.
struct Obj {
  std::FILE* out;
  bool first = true;
  // Writes the separator and the name only, so every call must be followed by exactly one JSON
  // value. The braces around the object belong to json_packet.
  void key(const char* k) {
    std::fprintf(out, "%s\"%s\":", first ? "" : ",", k);
    first = false;
  }
  // Ten significant digits are enough for a time of week with milliseconds, as 604799.999 has
  // nine. NaN and infinity have no form in JSON and become null.
  void num(const char* k, double v) {
    key(k);
    dump_number(out, v, "null");
  }
  // Fixed decimals: a reader gets the receiver's full precision back.
  void fixed(const char* k, double v, int decimals) {
    key(k);
    // The key is already out, so a value has to follow; dump_decimal alone would print nothing for
    // an implausible number. Nine decimals of a degree of latitude come to about 0.1 mm.
    if (dump_plausible(v)) dump_decimal(out, v, decimals);
    else std::fputs("null", out);
  }
  void integer(const char* k, long v) {
    key(k);
    std::fprintf(out, "%ld", v);
  }
  void str(const char* k, const char* v) {  // v: fixed texts of this program only
    key(k);
    std::fprintf(out, "\"%s\"", v);
  }
  void boolean(const char* k, bool v) {
    key(k);
    std::fputs(v ? "true" : "false", out);
  }
  void bytes(const char* k, const uint8_t* b, int n) {
    key(k);
    std::fputc('[', out);
    for (int i = 0; i < n; ++i) std::fprintf(out, "%s%u", i ? "," : "", b[i]);
    std::fputc(']', out);
  }
};

// `fix`: a time of fix, which the sensor stamps in its own scale unless
// `gps_time`.
void time_fields(Obj& o, const DumpSession& s, double tow, bool fix = false, bool gps_time = false) {
  o.num("time_of_week", tow);
  char iso[40];
  o.key("time");
  const bool dated = fix ? dump_fix_iso(s, static_cast<float>(tow), iso, sizeof iso, gps_time)
                         : dump_clock_iso(s.clock, tow, iso, sizeof iso);
  if (dated) std::fprintf(o.out, "\"%s\"", iso);
  else std::fputs("null", o.out);
  o.str("time_scale", fix ? dump_fix_scale(s, gps_time) : dump_clock_scale(s.clock));
}

void selection_fields(Obj& o, const SatelliteSelectionRecord32& r) {
  o.str("fix", gps_dimension_text(r.mode & kSelectionDimensionMask));
  o.str("selection", gps_selection_mode_text(r.mode));
  o.num("pdop", r.pdop);
  o.num("hdop", r.hdop);
  o.num("vdop", r.vdop);
  o.num("tdop", r.tdop);
  o.bytes("satellites", r.sv, (r.mode >> 4) < 15 ? (r.mode >> 4) : 15);
}

void position_fields(Obj& o, const DumpPosition& pos, const char* height) {
  o.fixed("latitude", pos.latitude, 9);
  o.fixed("longitude", pos.longitude, 9);
  o.fixed(height, pos.height, 3);
}

void alarm_texts(Obj& o, const char* k, uint16_t bits, bool critical) {
  o.key(k);
  std::fputc('[', o.out);
  for (int bit = 0, n = 0; bit < 16; ++bit) {
    char text[24];
    // The comma depends on n, the number of texts written so far, not on the bit number: for bits
    // 0x0012 the texts of bits 1 and 4 are written with n at 0 and 1, so only the second gets a
    // comma.
    if (bits & (1u << bit)) std::fprintf(o.out, "%s\"%s\"", n++ ? "," : "", dump_alarm_text(critical, bit, text));
  }
  std::fputc(']', o.out);
}

void family_fields(Obj& o, DumpSession& s, const DumpPacket& p) {
  DumpPosition pos;
  // Worked out once for the two kinds that carry a position; when it fails, their latitude,
  // longitude and height keys are left out instead of being written as null.
  const bool placed = dump_position_of(s, p, &pos);
  switch (p.kind) {
    case DumpKind::family_fix: {
      const FamilyFixRecord& r = p.as<FamilyFixRecord>();
      if (placed) position_fields(o, pos, "height");
      float v[3];
      gps_family_fix_velocity(r, v);
      o.num("east", v[0]);
      o.num("north", v[1]);
      o.num("up", v[2]);
      o.integer("datum", r.datum);
      o.integer("fix_flags", r.fix_flags);
      o.integer("week", r.week);
      o.integer("utc_offset", r.utc_offset);
      uint8_t svs[16];
      const int n = dump_fix_satellites(r, svs);
      o.bytes("satellites", svs, n);
      // Family fixes are stamped in GPS time, hence the second true: dump_fix_utc then converts
      // from GPS whatever scale the other fixes turned out to use. 345600250 ms gives 345600.25 s.
      time_fields(o, s, r.time_of_week_ms / 1000.0, true, true);
      break;
    }
    case DumpKind::primary_timing: {
      const PrimaryTimingRecord& r = p.as<PrimaryTimingRecord>();
      o.integer("week", r.week);
      o.integer("utc_offset", r.utc_offset);
      o.integer("flags", r.flags);
      char date[40];
      dump_timing_date(r, date, sizeof date);
      o.str("date", date);
      // This scale comes from the packet's own flag and describes "date" only. The "time" written
      // next follows the session's clock, so the two can be in different scales.
      o.str("date_scale", (r.flags & kTimingUtc) ? "UTC" : "GPS");
      time_fields(o, s, r.time_of_week);
      break;
    }
    case DumpKind::supplemental_timing: {
      const SupplementalTimingRecord& r = p.as<SupplementalTimingRecord>();
      o.integer("receiver_mode", r.receiver_mode);
      if (const char* name = gps_receiver_mode_name(r.receiver_mode)) o.str("receiver_mode_name", name);
      o.integer("disciplining_mode", r.disciplining_mode);
      o.integer("survey_progress", r.survey_progress);
      o.integer("holdover", static_cast<long>(r.holdover_s));
      o.integer("critical_alarms", r.critical_alarms);
      alarm_texts(o, "critical_alarm_texts", r.critical_alarms, true);
      o.integer("minor_alarms", r.minor_alarms);
      alarm_texts(o, "minor_alarm_texts", r.minor_alarms, false);
      o.integer("decoding_status", r.decoding_status);
      o.integer("disciplining_activity", r.disciplining_activity);
      o.num("pps_offset", r.pps_offset_ns);
      o.num("clock_offset", r.clock_offset_ppb);
      o.integer("dac_value", static_cast<long>(r.dac_value));
      o.num("dac_voltage", r.dac_voltage);
      o.num("temperature", r.temperature_c);
      o.num("pps_quantization", r.pps_quantization_ns);
      if (placed) {
        position_fields(o, pos, "height");
        // The seconds come from the last primary timing packet, so before one has been seen
        // time_of_week is null even though the position is written.
        time_fields(o, s, pos.time_of_fix, true, true);
      }
      break;
    }
    // Serves selection_count. Its record has another layout, but take_family has already converted
    // it into s.selection before the writer was called.
    default: selection_fields(o, s.selection); break;
  }
}

void record_fields(Obj& o, DumpSession& s, const DumpPacket& p) {
  DumpPosition pos;
  switch (p.kind) {
    case DumpKind::position_lla:
    case DumpKind::position_xyz:
      if (p.kind == DumpKind::position_xyz) {
        const XyzPositionRecord& r = p.as<XyzPositionRecord>();
        o.num("x", r.d0);
        o.num("y", r.d8);
        o.num("z", r.d16);
      }
      // The height of a latitude/longitude packet is passed on as received and named "altitude";
      // the one computed from X, Y and Z is named "height". The time below is read from the record
      // itself, so it appears even when the position is refused.
      if (dump_position_of(s, p, &pos)) position_fields(o, pos, p.kind == DumpKind::position_lla ? "altitude" : "height");
      time_fields(o, s, p.kind == DumpKind::position_lla ? p.as<PositionRecord>().time_of_fix
                                                          : p.as<XyzPositionRecord>().f32,
                  true);
      break;
    case DumpKind::velocity: {
      CourseSpeedRecord cs{};
      // s.course carries the course from one velocity packet to the next, so this must run once
      // per packet and in stream order; a second call for the same packet would work on memory
      // already changed.
      gps_course_speed(&cs, &p.as<VelocityRecord>(), &s.course);
      o.num("east", cs.velocity.east);
      o.num("north", cs.velocity.north);
      o.num("course", cs.true_course);
      o.num("speed", cs.speed);
      time_fields(o, s, cs.velocity.time_of_fix, true);
      break;
    }
    case DumpKind::gps_time:
      // on_packet has already put this packet into the clock, so this is its own resolved week:
      // with an offset of 18 s, a received week of 152 is written as 2200 (152 + 2 x 1024), and
      // received_week keeps the 152.
      o.integer("week", s.clock.week);
      o.integer("received_week", p.as<GpsTimeRecord>().week);
      o.num("utc_offset", p.as<GpsTimeRecord>().utc_offset);
      time_fields(o, s, p.as<GpsTimeRecord>().time_of_week);
      break;
    case DumpKind::selection: selection_fields(o, s.selection); break;
    case DumpKind::family_fix:
    case DumpKind::primary_timing:
    case DumpKind::supplemental_timing:
    case DumpKind::selection_count: family_fields(o, s, p); break;
    case DumpKind::health: {
      const ReceiverHealthRecord& r = p.as<ReceiverHealthRecord>();
      o.integer("status", r.status);
      o.str("status_text", gps_status_text(r.status));
      o.integer("flags", r.flags);
      o.key("flag_texts");
      std::fputc('[', o.out);
      for (int bit = 0, n = 0; bit < 8; ++bit)
        if (r.flags & (1 << bit)) std::fprintf(o.out, "%s\"%s\"", n++ ? "," : "", gps_flag_text(bit));
      std::fputc(']', o.out);
      break;
    }
    case DumpKind::signal_levels: {
      const SignalLevelsRecord& r = p.as<SignalLevelsRecord>();
      o.key("levels");
      std::fputc('[', o.out);
      // Both limits are needed: count is what the packet claims, and kMaxSignalLevels bounds the
      // entries read.
      for (int i = 0; i < r.count && i < kMaxSignalLevels; ++i) {
        std::fprintf(o.out, "%s{\"sv\":%u,\"level\":", i ? "," : "", r.entry[i].sv);
        dump_number(o.out, r.entry[i].level, "null");
        std::fputc('}', o.out);
      }
      std::fputc(']', o.out);
      break;
    }
    case DumpKind::tracking:
      o.integer("sv", p.as<TrackingStatusRecord>().sv);
      o.num("signal_level", p.as<TrackingStatusRecord>().signal_level);
      // The record holds radians; the output is in degrees, like the positions.
      o.num("elevation", p.as<TrackingStatusRecord>().elevation * GPS_DEG_PER_RAD);
      o.num("azimuth", p.as<TrackingStatusRecord>().azimuth * GPS_DEG_PER_RAD);
      break;
    case DumpKind::machine_status:
      o.bytes("bytes", p.record, sizeof(MachineStatusRecord));
      // The flag is set while the almanac is incomplete, so it is inverted for the key.
      o.boolean("almanac_complete", !(p.as<MachineStatusRecord>().status_flags & kMachineAlmanacIncomplete));
      break;
    case DumpKind::raw_measurement: {
      const RawMeasurementRecord& r = p.as<RawMeasurementRecord>();
      o.integer("sv", r.sv);
      o.num("sample_length", r.sample_length);
      o.num("signal_level", r.signal_level);
      o.num("code_phase", r.code_phase);
      o.num("doppler", r.doppler);
      time_fields(o, s, r.time_of_measurement);
      break;
    }
    case DumpKind::ephemeris_status: {
      const EphemerisStatusRecord& r = p.as<EphemerisStatusRecord>();
      o.integer("sv", r.sv);
      o.num("time_of_collection", r.time_of_collection);
      o.integer("health", r.health);
      o.integer("iode", r.iode);
      o.num("toe", r.toe);
      o.integer("fit_interval", r.fit_interval);
      o.num("sv_accuracy", r.sv_accuracy);
      break;
    }
    case DumpKind::almanac: o.integer("sv", p.as<SatelliteAlmanacRecord>().sv); break;
    case DumpKind::extended_fix: {
      const ExtendedFixRecord& r = p.as<ExtendedFixRecord>();
      // values and names are matched by index, and the loop below runs to a fixed 8, so all three
      // have to change together.
      const long values[] = {r.s2, r.s4, r.s6, r.l8, r.l12, r.l16, r.l20, r.s30};
      const char* names[] = {"s2", "s4", "s6", "l8", "l12", "l16", "l20", "s30"};
      for (int i = 0; i < 8; ++i) o.integer(names[i], values[i]);
      break;
    }
    case DumpKind::page: {
      const SystemDataPage& r = p.as<SystemDataPage>();
      o.integer("operation", r.operation);
      o.str("page", dump_page_name(r.page_type));
      o.integer("sv", r.sv);
      // A page whose decoded size does not exceed kPageAckSize carries no body, so the body fields
      // are read only beyond that size. The week also depends on the page type, which decides the
      // member of body that applies.
      if (p.produced > kPageAckSize) o.integer("body_length", r.body_length);
      if (p.produced > kPageAckSize && r.page_type == PAGE_ALMANAC) o.integer("week", r.body.almanac.week);
      if (p.produced > kPageAckSize && r.page_type == PAGE_HEALTH) o.integer("week", r.body.health.week);
      break;
    }
    // A kind without a case of its own still gets its decoded record as plain byte values,
    // p.produced of them.
    default: o.bytes("bytes", p.record, p.produced); break;
  }
}

// JSON Lines needs no enclosing array, so there is nothing to open or close, and a stream cut off
// between packets leaves complete lines.
void json_begin(DumpSession&) {}

// Each object begins with id and length and then takes one of three forms: a null kind for a
// packet that is not decoded, a kind with an error text for a failed one, or a kind with its
// fields. The record is not read when status is non-zero.
void json_packet(DumpSession& s, const DumpPacket& p) {
  Obj o{s.out};
  std::fputc('{', s.out);
  char id[8];
  std::snprintf(id, sizeof id, "0x%02X", p.id);
  o.str("id", id);
  o.integer("length", p.length);
  if (p.kind == DumpKind::none) {
    o.key("kind");
    std::fputs("null", s.out);
  } else {
    o.str("kind", dump_kind_name(p.kind));
    if (p.status != 0) o.str("error", gps_error_text(p.status));
    else record_fields(o, s, p);
  }
  std::fputs("}\n", s.out);
}

void json_end(DumpSession&, uint32_t) {}

constexpr DumpWriter kJson = {json_begin, json_packet, json_end};

}  // namespace

const DumpWriter& dump_json_writer() { return kJson; }
