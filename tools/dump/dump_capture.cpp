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
  if (p.status == 0 && p.kind == DumpKind::gps_time) dump_clock_update(&s.clock, p.as<GpsTimeRecord>());
  if (p.status == 0 && p.kind == DumpKind::selection) {
    s.has_selection = true;
    std::memcpy(&s.selection, p.record, sizeof s.selection);
  }
  DumpPosition ignored;
  if (dump_position_of(p, &ignored)) ++s.positions;
  writer_of(s.format).packet(s, p);
  std::fflush(s.out);
}

void on_time_packet(const DumpPacket& p, void* user) {
  auto* first = static_cast<DumpTimeScan*>(user);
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
  if (seed) dump_clock_update(&s->clock, *seed);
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

bool dump_time_scan_feed(DumpTimeScan* scan, const uint8_t* data, size_t size) {
  dump_packets_feed(data, size);
  return scan->found;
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
  dump_begin(&s, out, format, seeded ? &seed : nullptr);
  dump_feed(&s, data, size);
  return dump_end(&s);
}

uint32_t dump_capture(const uint8_t* data, size_t size, std::FILE* out) {
  return dump_capture_as(data, size, out, DumpFormat::text);
}
