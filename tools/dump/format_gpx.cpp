// The GPX 1.1 format: one track segment of every position, with its
// elevation and, when the stream gives UTC, its time (GPX times are UTC;
// a GPS-scale or undated time goes into the point's comment instead).
#include <cmath>
#include <cstring>

#include "tools/dump/writers.h"

namespace {

// Leaves gpx, trk and trkseg open; gpx_end closes them, so the document is well-formed only after
// dump_end.
void gpx_begin(DumpSession& s) {
  std::fputs(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<gpx version=\"1.1\" creator=\"fixdesk-dump\" xmlns=\"http://www.topografix.com/GPX/1/1\""
      " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
      " xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd\">\n"
      "  <trk>\n    <name>fixdesk-dump</name>\n    <trkseg>\n",
      s.out);
}

void optional_decimal(std::FILE* out, const char* tag, double v, int decimals = 2) {
  // Drops the whole element, since dump_decimal would print nothing and leave an empty tag where a
  // number belongs.
  if (!dump_plausible(v)) return;
  std::fprintf(out, "        <%s>", tag);
  dump_decimal(out, v, decimals);
  std::fprintf(out, "</%s>\n", tag);
}

void gpx_packet(DumpSession& s, const DumpPacket& p) {
  DumpPosition pos;
  if (!dump_position_of(s, p, &pos)) return;
  // The schema's ranges: -90 <= lat <= 90, -180 <= lon < 180.
  if (pos.latitude < -90 || pos.latitude > 90) return;
  // One turn is taken off at most: 180 becomes -180 and 190 becomes -170, while 540 becomes 180
  // and is dropped below. A dropped point has already been counted in s.positions.
  if (pos.longitude >= 180) pos.longitude -= 360;
  if (pos.longitude < -180 || pos.longitude >= 180) return;
  std::FILE* out = s.out;
  std::fprintf(out, "      <trkpt lat=\"%.9f\" lon=\"%.9f\">\n", pos.latitude, pos.longitude);
  optional_decimal(out, "ele", pos.height, 3);
  char iso[40];
  const bool dated = dump_fix_iso(s, pos.time_of_fix, iso, sizeof iso, pos.gps_time);
  // The GPX schema fixes the order of a point's children: ele, time, cmt, fix, sat, hdop, vdop,
  // pdop. The branches run from a usable date to the reason there is none; with a known clock, a
  // time such as 700000 s lies beyond the week's 604800 and is reported as it stands.
  if (dated && std::strcmp(dump_fix_scale(s, pos.gps_time), "UTC") == 0) std::fprintf(out, "        <time>%s</time>\n", iso);
  else if (dated) std::fprintf(out, "        <cmt>GPS time %s</cmt>\n", iso);
  else if (!dump_plausible(pos.time_of_fix)) std::fputs("        <cmt>no time</cmt>\n", out);
  else if (s.clock.known) std::fprintf(out, "        <cmt>%.3f s, not a time of week</cmt>\n", pos.time_of_fix);
  else std::fprintf(out, "        <cmt>%.3f s into an unknown GPS week</cmt>\n", pos.time_of_fix);
  if (const char* fix = dump_gpx_fix(s)) {
    std::fprintf(out, "        <fix>%s</fix>\n        <sat>%d</sat>\n", fix, s.selection.mode >> 4);
    optional_decimal(out, "hdop", s.selection.hdop);
    optional_decimal(out, "vdop", s.selection.vdop);
    optional_decimal(out, "pdop", s.selection.pdop);
  }
  std::fputs("      </trkpt>\n", out);
}

void gpx_end(DumpSession& s, uint32_t) { std::fputs("    </trkseg>\n  </trk>\n</gpx>\n", s.out); }

constexpr DumpWriter kGpx = {gpx_begin, gpx_packet, gpx_end};

}  // namespace

const DumpWriter& dump_gpx_writer() { return kGpx; }
