// The text format: the library's own reports where it has one, a line for
// each other decoded packet, the packet counts at the end.
#include <cinttypes>
#include <cstring>

#include "sensor/convert.h"
#include "sensor/family.h"
#include "sensor/library.h"
#include "sensor/reports.h"
#include "sensor/services.h"
#include "tools/dump/writers.h"

namespace {

// " at <ISO date and time>", or the time of week alone before any time packet.
void print_at(const DumpSession& s, double tow) {
  char iso[40];
  // The order of the tests decides the wording: a date when the clock can give one, then a known
  // clock that still gives none, meaning tow is outside the week, and last a clock with no week
  // yet. One of the three is always printed, so the line never ends without a time.
  if (dump_clock_iso(s.clock, tow, iso, sizeof iso)) std::fprintf(s.out, " at %s", iso);
  else if (s.clock.known) std::fprintf(s.out, " at %.3f s, not a time of week", tow);
  else std::fprintf(s.out, " at %.3f s into an unknown GPS week", tow);
}

// The label and time of day of a report line's time of fix: UTC when the
// sensor's scale and offset allow, else GPS time as received.
const char* fix_time_of_day(const DumpSession& s, float time_of_fix, TimeOfDay* t) {
  float utc;
  // The value is used whatever the result, so dump_fix_utc has to fill utc when it returns false
  // too; it then holds the GPS time as received and the label says so.
  const bool known = dump_fix_utc(s, time_of_fix, &utc);
  gps_time_of_day(t, utc);
  return known ? "UTC " : "GPS ";
}

// The same for a time of fix (`gps_time`: in GPS time whatever the sensor
// stamps its fixes with).
void print_fix_at(const DumpSession& s, float time_of_fix, bool gps_time = false) {
  char iso[40];
  // A fix that cannot be dated has its stamp tested before it is printed: an implausible one
  // becomes ", no time", and what is left goes to print_at, which shows the bare seconds.
  if (dump_fix_iso(s, time_of_fix, iso, sizeof iso, gps_time)) std::fprintf(s.out, " at %s", iso);
  else if (!dump_plausible(time_of_fix)) std::fputs(", no time", s.out);
  else print_at(s, time_of_fix);
}

// Called at the start and again for each GPS time packet, so the scale is stated once and then
// again just when it changes.
void tell_scale(DumpSession& s) {
  const DumpClock& c = s.clock;
  // The week is not compared: a clock going from one week to the next with the same offset prints
  // nothing, while an offset going from 17 to 18 prints a new line.
  if (s.scale_told && c.known == s.told.known && c.utc == s.told.utc && c.utc_offset == s.told.utc_offset)
    return;
  s.scale_told = true;
  s.told = c;
  if (!c.known) std::fputs("Time scale: unknown (no GPS time packet 0x41 yet: times of week only)\n", s.out);
  else if (c.utc) std::fprintf(s.out, "Time scale: UTC (GPS time less the GPS-UTC offset of %g s the receiver gives)\n", c.utc_offset);
  else std::fputs("Time scale: GPS (packet 0x41 gives no GPS-UTC offset)\n", s.out);
}

// Prints the word in hex, then the names of its set bits in parentheses. For bits 0x0005 that is
// "0x0005 (", the text of bit 0, ", ", the text of bit 2 and ")"; for 0 it is the hex value alone.
void print_alarms(std::FILE* out, const char* label, uint16_t bits, bool critical) {
  std::fprintf(out, ", %s alarms 0x%04X", label, bits);
  for (int bit = 0, n = 0; bit < 16; ++bit) {
    char text[24];
    // n counts the names printed so far: the first opens the parenthesis, later ones get a comma.
    if (bits & (1u << bit)) std::fprintf(out, "%s%s", n++ ? ", " : " (", dump_alarm_text(critical, bit, text));
    // Tested in the last round whether or not bit 15 is set, so an opened parenthesis is always
    // closed.
    if (bit == 15 && n) std::fputc(')', out);
  }
}

// Writes no leading separator and no newline; the callers add them, since the position stands at
// the start of one line and in the middle of another.
void print_position(std::FILE* out, const DumpPosition& pos) {
  std::fprintf(out, "latitude %.9f, longitude %.9f, height %.3f m", pos.latitude, pos.longitude, pos.height);
}

// The family's packets, one line each.
void print_family(DumpSession& s, const DumpPacket& p) {
  std::FILE* out = s.out;
  DumpPosition pos;
  const bool placed = dump_position_of(s, p, &pos);
  switch (p.kind) {
    case DumpKind::family_fix: {
      const FamilyFixRecord& r = p.as<FamilyFixRecord>();
      float v[3];
      gps_family_fix_velocity(r, v);
      std::fputs("Extended fix: ", out);
      if (placed) print_position(out, pos);
      std::fprintf(out, ", velocity %.3f %.3f %.3f m/s, week %u, GPS-UTC %u s, fix flags 0x%02X, SVs:", v[0], v[1],
                   v[2], r.week, r.utc_offset, r.fix_flags);
      uint8_t svs[16];
      for (int i = 0, n = dump_fix_satellites(r, svs); i < n; ++i) std::fprintf(out, " %u", svs[i]);
      // The family stamps its fixes in GPS time, so the flag is set here, unlike for the plain
      // position packets, whose time follows the sensor's own scale.
      print_fix_at(s, pos.time_of_fix, true);
      break;
    }
    case DumpKind::primary_timing: {
      const PrimaryTimingRecord& r = p.as<PrimaryTimingRecord>();
      char date[40];
      dump_timing_date(r, date, sizeof date);
      // The date comes from the packet's own fields and carries the scale its flags name. The "
      // at" part that follows is worked out from the session's clock instead, so the two can
      // differ in scale.
      std::fprintf(out, "Primary timing: week %u, %u s, GPS-UTC %d s, flags 0x%02X, %s %s", r.week, r.time_of_week,
                   r.utc_offset, r.flags, date, (r.flags & kTimingUtc) ? "UTC" : "GPS");
      print_at(s, r.time_of_week);
      break;
    }
    case DumpKind::supplemental_timing: {
      const SupplementalTimingRecord& r = p.as<SupplementalTimingRecord>();
      const char* name = gps_receiver_mode_name(r.receiver_mode);
      // A mode without a name prints as its number alone, with no empty parentheses.
      std::fprintf(out, "Supplemental timing: mode %u%s%s%s, survey %u %%", r.receiver_mode, name ? " (" : "",
                   name ? name : "", name ? ")" : "", r.survey_progress);
      print_alarms(out, "critical", r.critical_alarms, true);
      print_alarms(out, "minor", r.minor_alarms, false);
      std::fprintf(out, ", PPS offset %.3f ns, clock offset %.3f ppb, DAC %u (%.6f V), %.2f C", r.pps_offset_ns,
                   r.clock_offset_ppb, r.dac_value, r.dac_voltage, r.temperature_c);
      // This packet may come without a usable position; the line then ends after the temperature.
      if (placed) {
        std::fputs(", ", out);
        print_position(out, pos);
        print_fix_at(s, pos.time_of_fix, true);
      }
      break;
    }
    default: {
      // Of the kinds text_packet sends here, only selection_count is left for this case. Its data
      // is read from the session, not from the packet's record.
      const SatelliteSelectionRecord32& r = s.selection;
      std::fprintf(out, "Selection: %s, SVs:", gps_dimension_text(r.mode & kSelectionDimensionMask));
      // The bits of mode above the low four hold the number of satellites: 0x64 >> 4 is 6, so
      // sv[0] to sv[5] are printed.
      for (int i = 0; i < (r.mode >> 4); ++i) std::fprintf(out, " %u", r.sv[i]);
      std::fprintf(out, ", PDOP %.2f HDOP %.2f VDOP %.2f TDOP %.2f", r.pdop, r.hdop, r.vdop, r.tdop);
      break;
    }
  }
  // Ends the line for all the cases above, which is why none of them writes a newline.
  std::fputc('\n', out);
}

void print_page(std::FILE* out, const DumpPacket& p) {
  const SystemDataPage& page = p.as<SystemDataPage>();
  // The decoded size tells an acknowledgement from a page. It returns before body_length and body
  // are looked at, as they belong to a full page.
  if (p.produced == kPageAckSize) {
    std::fprintf(out, "System data page: acknowledgement %u of %s page, SV %u\n", page.operation,
                 dump_page_name(page.page_type), page.sv);
    return;
  }
  std::fprintf(out, "System data page: %s, SV %u, %u bytes", dump_page_name(page.page_type), page.sv, page.body_length);
  // page_type says which member of body holds the data, so each member is read only under its own
  // type.
  if (page.page_type == PAGE_ALMANAC) std::fprintf(out, ", week %d", page.body.almanac.week);
  if (page.page_type == PAGE_HEALTH) {
    int healthy = 0;
    // A health value of 0 counts as healthy and any other does not: 0, 0, 63, 0 adds 3.
    for (uint8_t h : page.body.health.sv_health) healthy += h == 0;
    std::fprintf(out, ", week %d, %d healthy SVs", page.body.health.week, healthy);
  }
  std::fputc('\n', out);
}

// With n at 0 only the label and its colon are printed.
void print_bytes(std::FILE* out, const char* label, const uint8_t* b, int n) {
  std::fprintf(out, "%s:", label);
  for (int i = 0; i < n; ++i) std::fprintf(out, " 0x%02X", b[i]);
  std::fputc('\n', out);
}

void text_begin(DumpSession& s) { tell_scale(s); }

void text_packet(DumpSession& s, const DumpPacket& p) {
  std::FILE* out = s.out;
  if (p.kind == DumpKind::none) return;
  // Must come before the switch: the cases read the record as decoded data, which a packet with an
  // error status does not offer.
  if (p.status != 0) {
    std::fprintf(out, "Packet 0x%02X not decoded: %s\n", p.id, gps_error_text(p.status));
    return;
  }
  DumpPosition pos;
  switch (p.kind) {
    case DumpKind::position_lla: {
      PositionDisplayRecord shown;
      // Gives two outputs for one packet: the library's report when it has a position to show,
      // then a line with more digits and the full date.
      if (gps_read_position_status(&shown, nullptr) == 0) {
        // Has to run before the print, because it also replaces the time of day inside shown with
        // the one that fits the label.
        const char* label = fix_time_of_day(s, shown.position.time_of_fix, &shown.time_of_fix);
        gps_print_position_labelled_to(out, shown, label);
      }
      dump_position_of(s, p, &pos);
      std::fprintf(out, "Position: latitude %.9f, longitude %.9f, altitude %.3f m", pos.latitude, pos.longitude, pos.height);
      print_fix_at(s, pos.time_of_fix);
      std::fputc('\n', out);
      break;
    }
    case DumpKind::position_xyz: {
      const XyzPositionRecord& r = p.as<XyzPositionRecord>();
      std::fprintf(out, "XYZ: %.3f %.3f %.3f m", r.d0, r.d8, r.d16);
      // The conversion can fail, for example for a point less than 1000 m from the earth's centre.
      // The line then keeps the raw coordinates, and its time is taken from the record, so it does
      // not depend on the conversion.
      if (dump_position_of(s, p, &pos))
        std::fprintf(out, " = latitude %.9f, longitude %.9f, height %.3f m", pos.latitude, pos.longitude, pos.height);
      print_fix_at(s, r.f32);
      std::fputc('\n', out);
      break;
    }
    case DumpKind::velocity: {
      CourseSpeedRecord course;
      if (gps_read_course_speed_status(&course, nullptr, &s.course) == 0) {
        const char* label = fix_time_of_day(s, course.velocity.time_of_fix, &course.time_of_fix);
        gps_print_course_speed_labelled_to(out, course, label);
      } else {
        gps_print_course_speed_to(out, nullptr, &s.course);  // its line for no data
      }
      const VelocityRecord& v = p.as<VelocityRecord>();
      std::fprintf(out, "Velocity: east %.3f, north %.3f m/s", v.east, v.north);
      print_fix_at(s, v.time_of_fix);
      std::fputc('\n', out);
      break;
    }
    case DumpKind::selection: gps_print_selection_to(out); break;
    case DumpKind::health: gps_print_status_to(out); break;
    case DumpKind::gps_time: {
      // Comes first so that a change of scale is announced above the packet that brought it. The
      // clock already includes this packet here.
      tell_scale(s);
      const GpsTimeRecord& t = p.as<GpsTimeRecord>();
      // Shows the full week beside the one sent: a received 238, counted modulo 1024, can stand
      // for 238 + 2 * 1024 = 2286.
      std::fprintf(out, "GPS time: week %d (received %d), %.3f s, GPS-UTC %g s", static_cast<int>(s.clock.week),
                   t.week, t.time_of_week, t.utc_offset);
      char iso[40];
      if (dump_clock_iso(s.clock, t.time_of_week, iso, sizeof iso)) std::fprintf(out, " = %s\n", iso);
      else std::fputs(", not a time of week\n", out);
      break;
    }
    case DumpKind::signal_levels: {
      const SignalLevelsRecord& r = p.as<SignalLevelsRecord>();
      std::fputs("Signal levels:", out);
      if (r.count == 0) std::fputs(" none", out);
      // The second bound keeps the index within kMaxSignalLevels even if the record's count is
      // larger.
      for (int i = 0; i < r.count && i < kMaxSignalLevels; ++i)
        std::fprintf(out, "%s SV %u %.2f", i ? "," : "", r.entry[i].sv, r.entry[i].level);
      std::fputc('\n', out);
      break;
    }
    case DumpKind::tracking: {
      const TrackingStatusRecord& r = p.as<TrackingStatusRecord>();
      // The record holds both angles in radians: an elevation of 0.7854 prints as 45.0 deg.
      std::fprintf(out, "Tracking: SV %u, signal level %.2f, elevation %.1f deg, azimuth %.1f deg\n", r.sv,
                   r.signal_level, r.elevation * GPS_DEG_PER_RAD, r.azimuth * GPS_DEG_PER_RAD);
      break;
    }
    case DumpKind::machine_status: {
      const MachineStatusRecord& r = p.as<MachineStatusRecord>();
      std::fprintf(out, "Machine status: 0x%02X 0x%02X 0x%02X, %s\n", r.b0, r.status_flags, r.b2,
                   (r.status_flags & kMachineAlmanacIncomplete) ? "Almanac not OK" : "Almanac OK");
      break;
    }
    case DumpKind::version: {
      const SoftwareVersionRecord& r = p.as<SoftwareVersionRecord>();
      std::fputs("Software version:", out);
      for (uint8_t b : r.bytes) std::fprintf(out, " %u", b);
      std::fputc('\n', out);
      break;
    }
    case DumpKind::io_options: print_bytes(out, "I/O options", p.record, sizeof(IoOptionsRecord)); break;
    case DumpKind::raw_measurement: {
      const RawMeasurementRecord& r = p.as<RawMeasurementRecord>();
      std::fprintf(out, "Raw: SV=%d, SLen=%5.3f, SigLvl=%5.3f, CP=%5.3f, Dop=%5.3f, TOM=%5.3f", r.sv,
                   r.sample_length, r.signal_level, r.code_phase, r.doppler, r.time_of_measurement);
      // Uses print_at, not print_fix_at: this is a time of measurement, so the scale rules for
      // fixes are not applied.
      print_at(s, r.time_of_measurement);
      std::fputc('\n', out);
      break;
    }
    case DumpKind::ephemeris_status: {
      const EphemerisStatusRecord& r = p.as<EphemerisStatusRecord>();
      std::fprintf(out, "Ephemeris: SV=%2d, TCol=%5.2f, Hlth=%2d, IODE=%3d, toe=%5.2f, FIF=%3d, SVAcc=%5.2f\n", r.sv,
                   r.time_of_collection, r.health, r.iode, r.toe, r.fit_interval, r.sv_accuracy);
      break;
    }
    case DumpKind::almanac: std::fprintf(out, "Almanac: SV %u\n", p.as<SatelliteAlmanacRecord>().sv); break;
    case DumpKind::extended_fix: {
      const ExtendedFixRecord& r = p.as<ExtendedFixRecord>();
      std::fprintf(out, "Extended fix: %d %d %d %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32 " %d\n", r.s2, r.s4,
                   r.s6, r.l8, r.l12, r.l16, r.l20, r.s30);
      break;
    }
    case DumpKind::page: print_page(out, p); break;
    // print_family switches on the kind again and treats what it does not know as a selection, so
    // a kind added to this list needs its own case there.
    case DumpKind::family_fix:
    case DumpKind::primary_timing:
    case DumpKind::supplemental_timing:
    case DumpKind::selection_count: print_family(s, p); break;
    // A kind without a line of its own still shows up, as its name and the bytes decoded for it.
    default: print_bytes(out, dump_kind_name(p.kind), p.record, p.produced); break;
  }
}

void text_end(DumpSession& s, uint32_t packets) {
  // The family's packets by kind, and the positions of every kind.
  constexpr const char* kFamily[] = {"extended fixes", "primary timing", "supplemental timing",
                                     "selections with a count"};
  // The index ties kFamily to per_family, so the names must stay in the order of the counters.
  // Kinds that never came are left out, while the totals below are printed even at 0.
  for (int i = 0; i < 4; ++i)
    if (s.per_family[i]) std::fprintf(s.out, "%s: %lu\n", kFamily[i], static_cast<unsigned long>(s.per_family[i]));
  std::fprintf(s.out, "positions: %lu\n", static_cast<unsigned long>(s.positions));
  std::fprintf(s.out, "packets: %lu\n", static_cast<unsigned long>(packets));
  for (int id = 0; id < 256; ++id) {
    if (s.per_id[id]) std::fprintf(s.out, "0x%02X: %lu\n", id, static_cast<unsigned long>(s.per_id[id]));
  }
}

constexpr DumpWriter kText = {text_begin, text_packet, text_end};

}  // namespace

const DumpWriter& dump_text_writer() { return kText; }
