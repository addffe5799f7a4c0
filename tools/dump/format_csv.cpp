// The CSV format: one row per position (either position packet), with the
// fix mode, dilutions and satellites of the latest satellite selection.
#include <initializer_list>
#include <utility>

#include "sensor/reports.h"
#include "tools/dump/writers.h"

namespace {

void csv_begin(DumpSession& s) {
  std::fputs("time,time_scale,time_of_week,latitude,longitude,height,fix_mode,pdop,hdop,vdop,tdop,satellites\n",
             s.out);
}

void csv_packet(DumpSession& s, const DumpPacket& p) {
  DumpPosition pos;
  if (!dump_position_of(s, p, &pos)) return;
  std::FILE* out = s.out;
  char iso[40];
  // The result can be ignored because a failed conversion leaves iso empty, which gives an empty
  // time column.
  dump_fix_iso(s, pos.time_of_fix, iso, sizeof iso, pos.gps_time);
  std::fprintf(out, "%s,%s,", iso, dump_fix_scale(s, pos.gps_time));
  const std::pair<double, int> fields[] = {
      {pos.time_of_fix, 3}, {pos.latitude, 9}, {pos.longitude, 9}, {pos.height, 3}};
  for (const auto& [value, decimals] : fields) {
    dump_decimal(out, value, decimals);
    std::fputc(',', out);
  }
  if (s.has_selection) {
    const SatelliteSelectionRecord32& sel = s.selection;
    std::fprintf(out, "%s,", gps_dimension_text(sel.mode & kSelectionDimensionMask));
    for (float dop : {sel.pdop, sel.hdop, sel.vdop, sel.tdop}) {
      dump_number(out, dop, "");
      std::fputc(',', out);
    }
    // The upper four bits of mode hold the satellite count: 0x94 >> 4 is 9. The numbers are
    // separated by spaces so that they stay in one column.
    const int n = sel.mode >> 4;
    for (int i = 0; i < n && i < 15; ++i) std::fprintf(out, "%s%u", i ? " " : "", sel.sv[i]);
  } else {
    // Five commas stand for the empty fix mode and four dilutions, with the satellites empty after
    // them. Both branches thus give the header's 12 columns; a new column has to be added to both.
    std::fputs(",,,,,", out);
  }
  std::fputc('\n', out);
}

void csv_end(DumpSession&, uint32_t) {}

constexpr DumpWriter kCsv = {csv_begin, csv_packet, csv_end};

}  // namespace

const DumpWriter& dump_csv_writer() { return kCsv; }
