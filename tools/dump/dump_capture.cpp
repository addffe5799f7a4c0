#include "tools/dump/dump_capture.h"

#include <cmath>
#include <cstring>

#include "sensor/convert.h"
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
  return dump_text_writer();
}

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
  DumpPosition fix;
  if (dump_position_of(p, &fix)) {
    ++s.positions;
    gps_scale_fix(&s.fixes, fix.time_of_fix);
  }
  writer_of(s.format).packet(s, p);
  std::fflush(s.out);
}

struct FirstTime {
  bool found = false;
  GpsTimeRecord time{};
};

void on_time_packet(const DumpPacket& p, void* user) {
  auto* first = static_cast<FirstTime*>(user);
  if (p.status == 0 && p.kind == DumpKind::gps_time && !first->found) {
    first->found = true;
    first->time = p.as<GpsTimeRecord>();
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

bool dump_position_of(const DumpPacket& p, DumpPosition* out) {
  if (p.status != 0) return false;
  if (p.kind == DumpKind::position_lla) {
    const PositionRecord& r = p.as<PositionRecord>();
    *out = {r.latitude * GPS_DEG_PER_RAD, r.longitude * GPS_DEG_PER_RAD, r.altitude, r.time_of_fix};
    return std::isfinite(out->latitude) && std::isfinite(out->longitude);
  }
  if (p.kind == DumpKind::position_xyz) {
    // Same layout as the latitude/longitude packet: X, Y, Z, clock bias and
    // the time of fix.
    const XyzPositionRecord& r = p.as<XyzPositionRecord>();
    Geodetic g;
    if (!dump_xyz_to_geodetic(r.d0, r.d8, r.d16, &g)) return false;
    *out = {g.latitude, g.longitude, g.height, r.f32};
    return true;
  }
  return false;
}

bool dump_fix_utc(const DumpSession& s, float time_of_fix, float* utc) {
  if (s.fixes.scale != GPS_FIX_SCALE_UNKNOWN) return gps_scale_fix_utc(&s.fixes, time_of_fix, utc);
  GpsTimeScale assumed = s.fixes;
  assumed.scale = GPS_FIX_SCALE_GPS;
  return gps_scale_fix_utc(&assumed, time_of_fix, utc);
}

bool dump_fix_iso(const DumpSession& s, float time_of_fix, char* out, size_t size) {
  float utc;
  if (dump_fix_utc(s, time_of_fix, &utc)) return dump_clock_iso_utc(s.clock, utc, out, size);
  return dump_clock_iso(s.clock, time_of_fix, out, size);
}

const char* dump_fix_scale(const DumpSession& s) {
  if (!s.clock.known) return dump_clock_scale(s.clock);
  return s.fixes.scale == GPS_FIX_SCALE_UTC || s.fixes.have_offset ? "UTC" : "GPS";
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

bool dump_first_time(const uint8_t* data, size_t size, GpsTimeRecord* time) {
  FirstTime first;
  dump_packets_begin(on_time_packet, &first);
  dump_packets_feed(data, size);
  dump_packets_end();
  if (first.found) *time = first.time;
  return first.found;
}

uint32_t dump_capture_as(const uint8_t* data, size_t size, std::FILE* out, DumpFormat format) {
  GpsTimeRecord seed{};
  const bool seeded = dump_first_time(data, size, &seed);
  DumpSession s;
  dump_begin(&s, out, format, seeded ? &seed : nullptr);
  dump_feed(&s, data, size);
  return dump_end(&s);
}

uint32_t dump_capture(const uint8_t* data, size_t size, std::FILE* out) {
  return dump_capture_as(data, size, out, DumpFormat::text);
}
