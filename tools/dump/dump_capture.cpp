/*
 * Runs received bytes through the packet layer and writes each packet out in the chosen format.
 * dump_begin registers on_packet with the session as its user pointer; each packet first updates
 * the session's clock, fix scale, selection and timing, and then goes to the writer, which reads
 * that state back through helpers such as dump_position_of and dump_fix_iso. The time scan drives
 * the same packet layer with another callback, so it has to end before dump_begin, as
 * dump_capture_as arranges. A session must stay at one address until dump_end.
 */
#include "tools/dump/dump_capture.h"

#include <cmath>
#include <cstring>

#include "sensor/convert.h"
#include "sensor/family.h"
#include "tools/dump/geodetic.h"
#include "tools/dump/writers.h"

namespace {

const DumpWriter& writer_of(DumpFormat f) {
  switch (f) {
    case DumpFormat::csv: return dump_csv_writer();
    case DumpFormat::json: return dump_json_writer();
    case DumpFormat::gpx: return dump_gpx_writer();
    case DumpFormat::text: break;
  }
  // Reached for text and for a value outside the enum, so the caller gets a writer in either case.
  return dump_text_writer();
}

// The family packet of a dump record.
FamilyPacket family_of(const DumpPacket& p) {
  FamilyPacket f;
  f.kind = p.kind == DumpKind::family_fix            ? FamilyKind::fix
           : p.kind == DumpKind::primary_timing      ? FamilyKind::primary_timing
           : p.kind == DumpKind::supplemental_timing ? FamilyKind::supplemental_timing
           : p.kind == DumpKind::selection_count     ? FamilyKind::selection_count
                                                     : FamilyKind::none;
  std::memcpy(f.record, p.record, sizeof f.record);
  return f;
}

// The time a family packet gives, its week taken modulo 1024 as a time
// report's: some receivers roll their "extended" week over too, and the
// offset pins the era either way.
bool dump_family_time(const FamilyPacket& f, GpsTimeRecord* time) {
  if (!gps_family_time(f, time)) return false;
  // The step through uint16_t keeps the remainder from going negative: -1 becomes 65535, and 65535
  // % 1024 is 1023. A week of 2200 becomes 152, which dump_resolve_week then places again.
  time->week = static_cast<int16_t>(static_cast<uint16_t>(time->week) % 1024);
  return true;
}

// The time, selection and counts the family's packets give.
void take_family(DumpSession& s, const DumpPacket& p) {
  const FamilyPacket f = family_of(p);
  if (f.kind == FamilyKind::none) return;
  // The index relies on the four family kinds having the values 1 to 4, since per_family has four
  // slots; none has already returned above.
  ++s.per_family[static_cast<int>(f.kind) - 1];
  GpsTimeRecord time;
  if (dump_family_time(f, &time)) {
    dump_clock_update(&s.clock, time);
    gps_scale_offset(&s.fixes, time.utc_offset);
  }
  if (f.kind == FamilyKind::primary_timing) {
    s.has_timing = true;
    s.timing_tow = time.time_of_week;
  }
  if (f.kind == FamilyKind::selection_count) {
    s.has_selection = true;
    gps_family_selection(f.as<SelectionCountRecord>(), &s.selection);
  }
}

// State is updated before the writer runs, so a time or selection packet is printed with the
// values it has just brought. A packet with a non-zero status is still counted per id and handed
// to the writer, but changes neither clock, scale nor selection.
void on_packet(const DumpPacket& p, void* user) {
  DumpSession& s = *static_cast<DumpSession*>(user);
  ++s.per_id[p.id];
  if (p.status == 0 && p.kind == DumpKind::gps_time) {
    dump_clock_update(&s.clock, p.as<GpsTimeRecord>());
    gps_scale_gps_time(&s.fixes, p.as<GpsTimeRecord>());
  }
  if (p.status == 0 && p.kind == DumpKind::io_options) gps_scale_io_options(&s.fixes, p.as<IoOptionsRecord>());
  if (p.status == 0 && p.kind == DumpKind::velocity) gps_scale_fix(&s.fixes, p.as<VelocityRecord>().time_of_fix);
  if (p.status == 0 && p.kind == DumpKind::selection) {
    s.has_selection = true;
    std::memcpy(&s.selection, p.record, sizeof s.selection);
  }
  if (p.status == 0) take_family(s, p);
  DumpPosition fix;
  if (dump_position_of(s, p, &fix)) {
    ++s.positions;
    // Only times stamped in the sensor's own scale help to find out which scale that is; a family
    // position is marked gps_time and is left out.
    if (!fix.gps_time) gps_scale_fix(&s.fixes, fix.time_of_fix);
  }
  writer_of(s.format).packet(s, p);
  std::fflush(s.out);
}

// A family packet's time is a provisional answer: the first one is stored, later ones are ignored,
// and the first time report replaces it. Once reported is set, nothing changes the result.
void on_time_packet(const DumpPacket& p, void* user) {
  auto* first = static_cast<DumpTimeScan*>(user);
  if (p.status != 0 || first->reported) return;
  if (p.kind == DumpKind::gps_time) {
    first->found = first->reported = true;
    first->time = p.as<GpsTimeRecord>();
  } else if (!first->found && dump_family_time(family_of(p), &first->time)) {
    first->found = true;
  }
}

}  // namespace

bool dump_format_from_name(const char* name, DumpFormat* format) {
  struct Name {
    const char* name;
    DumpFormat format;
  };
  static constexpr Name kNames[] = {
      {"text", DumpFormat::text}, {"csv", DumpFormat::csv}, {"json", DumpFormat::json}, {"gpx", DumpFormat::gpx}};
  for (const Name& n : kNames) {
    if (std::strcmp(n.name, name) == 0) {
      *format = n.format;
      return true;
    }
  }
  return false;
}

// Angles leave here in degrees whichever packet they came from. On a false return *out may still
// have been written, because the latitude/longitude branch fills it before testing for finite
// values.
bool dump_position_of(const DumpSession& s, const DumpPacket& p, DumpPosition* out) {
  if (p.status != 0) return false;
  if (p.kind == DumpKind::family_fix || p.kind == DumpKind::supplemental_timing) {
    const FamilyPacket f = family_of(p);
    FamilyPosition g;
    if (!gps_family_position(f, &g)) return false;
    // A supplemental timing position borrows its time from the latest primary timing packet.
    // Before one has come the time is NAN, which dump_decimal leaves out and dump_number replaces
    // with its missing text.
    const float tow = f.kind == FamilyKind::fix ? f.as<FamilyFixRecord>().time_of_week_ms / 1000.0f
                      : s.has_timing            ? s.timing_tow
                                                : NAN;
    *out = {g.latitude * GPS_DEG_PER_RAD, g.longitude * GPS_DEG_PER_RAD, g.height, tow, true};
    return true;
  }
  if (p.kind == DumpKind::position_lla) {
    const PositionRecord& r = p.as<PositionRecord>();
    *out = {r.latitude * GPS_DEG_PER_RAD, r.longitude * GPS_DEG_PER_RAD, r.altitude, r.time_of_fix, false};
    return std::isfinite(out->latitude) && std::isfinite(out->longitude);
  }
  if (p.kind == DumpKind::position_xyz) {
    // Same layout as the latitude/longitude packet: X, Y, Z, clock bias and
    // the time of fix.
    const XyzPositionRecord& r = p.as<XyzPositionRecord>();
    Geodetic g;
    if (!dump_xyz_to_geodetic(r.d0, r.d8, r.d16, &g)) return false;
    *out = {g.latitude, g.longitude, g.height, r.f32, false};
    return true;
  }
  return false;
}

bool dump_fix_utc(const DumpSession& s, float time_of_fix, float* utc, bool gps_time) {
  if (s.fixes.scale != GPS_FIX_SCALE_UNKNOWN && !gps_time) return gps_scale_fix_utc(&s.fixes, time_of_fix, utc);
  // An unknown scale is treated as GPS, as is a time the caller marks as GPS. The change is made
  // on a copy, so the assumption does not leak into what the session has found out about its
  // fixes.
  GpsTimeScale assumed = s.fixes;
  assumed.scale = GPS_FIX_SCALE_GPS;
  return gps_scale_fix_utc(&assumed, time_of_fix, utc);
}

bool dump_fix_iso(const DumpSession& s, float time_of_fix, char* out, size_t size, bool gps_time) {
  float utc;
  if (dump_fix_utc(s, time_of_fix, &utc, gps_time)) return dump_clock_iso_utc(s.clock, utc, out, size);
  return dump_clock_iso(s.clock, time_of_fix, out, size);
}

const char* dump_fix_scale(const DumpSession& s, bool gps_time) {
  if (!s.clock.known) return dump_clock_scale(s.clock);
  // The scale of the time dump_fix_iso printed: the fix's UTC, or else the
  // time packet's own scale (UTC before the first leap second).
  float utc;
  // Only whether the conversion succeeds matters here, so 0 stands in for the time and the
  // converted value is dropped.
  return dump_fix_utc(s, 0.0f, &utc, gps_time) ? "UTC" : dump_clock_scale(s.clock);
}

int dump_fix_satellites(const FamilyFixRecord& r, uint8_t svs[16]) {
  const int n = r.sv_count < 16 ? r.sv_count : 16;
  // Satellite numbers sit at the even indexes of sv_iode: entry 2 is read from index 4. The cap of
  // 16 matches the caller's array, whatever count the packet claims.
  for (int i = 0; i < n; ++i) svs[i] = r.sv_iode[2 * i];
  return n;
}

void dump_timing_date(const PrimaryTimingRecord& r, char* out, size_t size) {
  std::snprintf(out, size, "%04u-%02u-%02u %02u:%02u:%02u", r.year, r.month, r.day, r.hours, r.minutes, r.seconds);
}

// The result is either a library text or buf itself, so buf needs at least 24 bytes and must not
// be reused until the text has been written.
const char* dump_alarm_text(bool critical, int bit, char* buf) {
  const char* text = critical ? gps_critical_alarm_text(bit) : gps_minor_alarm_text(bit);
  if (text) return text;
  std::snprintf(buf, 24, "alarm bit %d", bit);
  return buf;
}

const char* dump_gpx_fix(const DumpSession& s) {
  if (!s.has_selection) return nullptr;
  switch (s.selection.mode & kSelectionDimensionMask) {
    case 3: return "2d";
    case 4: return "3d";
    default: return "none";
  }
}

const char* dump_page_name(uint8_t type) {
  switch (type) {
    case PAGE_ALMANAC: return "almanac";
    case PAGE_HEALTH: return "health";
    case PAGE_IONOSPHERE: return "ionosphere";
    case PAGE_UTC: return "UTC";
    case PAGE_EPHEMERIS: return "ephemeris";
    default: return "unknown";
  }
}

void dump_number(std::FILE* out, double v, const char* missing) {
  if (std::isfinite(v)) std::fprintf(out, "%.10g", v);
  else std::fputs(missing, out);
}

// The limit also keeps fixed-point output short: 1e300 printed with %f would run to 301 digits
// before the point.
bool dump_plausible(double v) { return std::isfinite(v) && std::fabs(v) < 1e9; }

void dump_decimal(std::FILE* out, double v, int decimals) {
  if (dump_plausible(v)) std::fprintf(out, "%.*f", decimals, v);
}

void dump_begin(DumpSession* s, std::FILE* out, DumpFormat format, const GpsTimeRecord* seed) {
  *s = DumpSession{};
  s->out = out;
  s->format = format;
  if (seed) {
    dump_clock_update(&s->clock, *seed);
    // Only its offset: its time lies later in the stream than the first fixes.
    gps_scale_offset(&s->fixes, seed->utc_offset);
  }
  dump_packets_begin(on_packet, s);
  writer_of(format).begin(*s);
  std::fflush(out);
}

void dump_feed(DumpSession* s, const uint8_t* data, size_t size) {
  (void)s;
  dump_packets_feed(data, size);
}

uint32_t dump_end(DumpSession* s) {
  const uint32_t count = dump_packets_end();
  writer_of(s->format).end(*s, count);
  std::fflush(s->out);
  return count;
}

void dump_time_scan_begin(DumpTimeScan* scan) {
  *scan = DumpTimeScan{};
  dump_packets_begin(on_time_packet, scan);
}

// Returns reported, not found, so that a caller reading in pieces goes on past a family packet's
// time in search of a time report. Whether there was any time at all is read from scan->found
// afterwards.
bool dump_time_scan_feed(DumpTimeScan* scan, const uint8_t* data, size_t size) {
  dump_packets_feed(data, size);
  return scan->reported;
}

void dump_time_scan_end(DumpTimeScan*) { dump_packets_end(); }

bool dump_first_time(const uint8_t* data, size_t size, GpsTimeRecord* time) {
  DumpTimeScan scan;
  dump_time_scan_begin(&scan);
  dump_time_scan_feed(&scan, data, size);
  dump_time_scan_end(&scan);
  if (scan.found) *time = scan.time;
  return scan.found;
}

uint32_t dump_capture_as(const uint8_t* data, size_t size, std::FILE* out, DumpFormat format) {
  GpsTimeRecord seed{};
  const bool seeded = dump_first_time(data, size, &seed);
  DumpSession s;
  // Without a time packet the seed must be null, not the zeroed record: dump_clock_update marks
  // the clock as known for whatever record it is given.
  dump_begin(&s, out, format, seeded ? &seed : nullptr);
  dump_feed(&s, data, size);
  return dump_end(&s);
}

uint32_t dump_capture(const uint8_t* data, size_t size, std::FILE* out) {
  return dump_capture_as(data, size, out, DumpFormat::text);
}
