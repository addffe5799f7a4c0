// Console reports of the latest data.
#include "sensor/reports.h"

#include <cstring>

#include "platform/host/console.h"
#include "platform/edition.h"
#include "sensor/convert.h"
#include "sensor/core.h"
#include "sensor/family_records.h"
#include "sensor/format.h"
#include "sensor/services.h"

namespace {

// Receiver status code (byte 0 of the health record).
constexpr const char* kStatusText[13] = {
    /*  0 */ "DOING_FIXES",
    /*  1 */ "NO_TIME_YET",
    /*  2 */ "STATUS_NOT_USED",
    /*  3 */ "PDOP_TOO_HIGH",
    /*  4 */ "INVALID4",
    /*  5 */ "INVALID5",
    /*  6 */ "INVALID6",
    /*  7 */ "INVALID7",
    /*  8 */ "NO_USEABLE_SV",
    /*  9 */ "ONLY_ONE_SV",
    /* 10 */ "ONLY_TWO_SVS",
    /* 11 */ "ONLY_THREE_SVS",
    /* 12 */ "CHOSEN_SV_UNUSEABLE",
};

// Receiver error flags (byte 1 of the health record), by bit.
constexpr const char* kFlagText[8] = {
    /* 0 */ "BATT_BACK_FAIL",
    /* 1 */ "SIG_PROC_ERROR",
    /* 2 */ "ALIGN_ERROR_CH1",
    /* 3 */ "ALIGN_ERROR_CH2",
    /* 4 */ "ANT_FEED_LINE_FAULT",
    /* 5 */ "EX_REF_FREQ_ERROR",
    /* 6 */ "INVALID6",
    /* 7 */ "INVALID7",
};

// Fix dimension (bits 0-2 of the selection mode byte); 5..7 have no text.
constexpr const char* kDimensionText[5] = {"INVALID", "0D", "INVALID", "2D", "3D"};

// Prints the unavailability line of a report whose data call failed.
bool unavailable(std::FILE* out, int16_t status, const char* line) {
  // Status 0 prints nothing and returns false. Any other value prints the line and returns true,
  // which tells the caller to leave before it touches a record that was not filled.
  if (status != 0) pc_fputs(line, out);
  return status != 0;
}

// A null offset means no local conversion was asked for. Both labels are four characters with
// their trailing space, so the text after them starts in the same column.
const char* time_label(const TimeOffset* offset) { return offset ? "Lcl " : "UTC "; }

// One angle as printed: whole degrees, minutes to four places and the
// hemisphere letter, held to its width like the screen's (blank when the
// angle is not a number).
void print_angle(std::FILE* out, const DegMin& a, int degree_digits, char positive, char negative) {
  FieldText text;
  gps_degmin_text(&text, &a, degree_digits);
  // The blank text is tested before the sign, so an angle without a number gets a space instead of
  // a hemisphere letter.
  const char letter = text.text[0] == '\0' ? ' ' : gps_degmin_negative(&a) ? negative : positive;
  // Left-justified padding to 11 columns for latitude (2 degree digits) and 12 for longitude (3)
  // keeps the letter in a fixed column, even when the text is blank.
  pc_fprintf(out, "%-*s%c", degree_digits + 9, text.text, letter);
}

void print_time_of_fix(std::FILE* out, const char* label, const TimeOfDay& t) {
  // The width 6 counts the point and three decimals, so 5.25 seconds prints as 05.250.
  pc_fprintf(out, "%sTOF: %s %02d:%02d:%06.3f\n", label, gps_day_name(t.day), t.hours, t.minutes,
      static_cast<double>(t.seconds));
}

}  // namespace

const char* gps_status_text(uint8_t code) {
  // Tested ahead of the table so that this code gets its own text; any other code from 13 up reads
  // INVALID.
  if (code == kHealthClockFixes) return "DOING_FIXES_CLOCK";
  return code < 13 ? kStatusText[code] : "INVALID";
}
const char* gps_flag_text(int bit) { return bit >= 0 && bit < 8 ? kFlagText[bit] : "INVALID"; }
const char* gps_dimension_text(uint8_t code) { return code < 5 ? kDimensionText[code] : "INVALID"; }
const char* gps_selection_mode_text(uint8_t mode) {
  // The manual flag is bit 4 in edition 1.06 and bit 3 otherwise. In the other layout bit 4 is the
  // lowest bit of the SV count, so the two masks cannot be merged.
  const uint8_t bit = fd::kEdition106 ? 0x10 : kSelectionManual;
  return (mode & bit) ? "Manual" : "Automatic";
}

// Unlike the other status-returning reports, this one prints nothing on failure; the caller learns
// of it only from the returned status.
GpsStatus gps_print_position_to(std::FILE* out, const TimeOffset* offset) {
  PositionDisplayRecord r;
  const GpsStatus status = gps_read_position_status(&r, offset);
  if (status == 0) gps_print_position_record_to(out, r, offset);
  return status;
}

// The offset only selects the label here and converts nothing, so pass the same one the record was
// read with.
void gps_print_position_record_to(std::FILE* out, const PositionDisplayRecord& r, const TimeOffset* offset) {
  gps_print_position_labelled_to(out, r, time_label(offset));
}

// The label is printed directly before "TOF:", so it must bring its own trailing space.
void gps_print_position_labelled_to(std::FILE* out, const PositionDisplayRecord& r, const char* label) {
  pc_fprintf(out, "Pos: ");
  print_angle(out, r.latitude, 2, 'N', 'S');
  pc_fprintf(out, " by ");
  print_angle(out, r.longitude, 3, 'E', 'W');
  pc_fprintf(out, " ");
  print_time_of_fix(out, label, r.time_of_fix);
}

GpsStatus gps_print_course_speed_to(std::FILE* out, const TimeOffset* offset, CourseMemory* memory) {
  CourseSpeedRecord r;
  const GpsStatus status = gps_read_course_speed_status(&r, offset, memory);
  if (unavailable(out, status, "Velocity data is not currently available\n")) return status;
  gps_print_course_speed_labelled_to(out, r, time_label(offset));
  return GPS_OK;
}

void gps_print_course_speed_labelled_to(std::FILE* out, const CourseSpeedRecord& r, const char* label) {
  // Zero-padded fixed widths: a course of 7.5 prints as 007.5 and a speed of 3.25 as 03.25. Octal
  // 370 is the degree sign in the PC code page 437.
  pc_fprintf(out, "COG True: %05.1f\370, COG Mag: %05.1f\370, SOG: %05.2fm/s, ", static_cast<double>(r.true_course),
      static_cast<double>(r.magnetic_course), static_cast<double>(r.speed));
  print_time_of_fix(out, label, r.time_of_fix);
}

void gps_print_raw_measurements_to(std::FILE* out) {
  if constexpr (fd::kEdition106) return;
  for (uint8_t sv = 1; sv <= 31; ++sv) {
    RawMeasurementRecord m;
    // A satellite without a stored measurement is skipped silently, so with none stored the report
    // is empty.
    if (gps_read_raw_measurement(sv, &m) != 0) continue;
    pc_fprintf(out, "SV=%d, SLen=%5.3f, SigLvl=%5.3f, CP=%5.3f, Dop=%5.3f, TOM=%5.3f\n", m.sv,
        static_cast<double>(m.sample_length), static_cast<double>(m.signal_level),
        static_cast<double>(m.code_phase), static_cast<double>(m.doppler), m.time_of_measurement);
  }
}

void gps_print_ephemeris_status_to(std::FILE* out, EphemerisWatch* watch) {
  if constexpr (fd::kEdition106) return;
  if (!watch || !watch->table) return;
  for (int sv = 1; sv <= 31; ++sv) {
    // Entries are indexed by the SV number itself, so SV 1 lies one whole entry past the table
    // head.
    uint8_t* entry = watch->table + GPS_EPHEMERIS_TABLE_HEAD + GPS_EPHEMERIS_ENTRY * sv;
    EphemerisStatusRecord e;
    bool fresh;
    {
      // The hook fills entries in the tick work: test, mark and copy the
      // entry in one piece so a half-stored entry is never printed.
      CriticalSection cs;
      int16_t marker;
      // The table is plain bytes, so the marker and record are copied with memcpy instead of being
      // read through a cast pointer that might be misaligned.
      std::memcpy(&marker, entry, sizeof marker);
      fresh = marker == 0;
      if (fresh) {
        // Overwriting the zero marker makes later calls skip this entry until its marker is zero
        // again, so each stored status is printed once.
        const int16_t reported = -1;
        std::memcpy(entry, &reported, sizeof reported);
        std::memcpy(&e, entry + sizeof marker, sizeof e);
      }
    }
    // Printing waits until the critical section has closed, so slow console output does not hold
    // up the tick work. Without a fresh entry, e was never filled.
    if (!fresh) continue;
    pc_fprintf(out, "SV=%2d, TCol=%5.2f, Hlth=%2d, IODE=%3d, toe=%5.2f, FIF=%3d, SVAcc=%5.2f\n", e.sv,
        static_cast<double>(e.time_of_collection), e.health, e.iode, static_cast<double>(e.toe),
        e.fit_interval, static_cast<double>(e.sv_accuracy));
  }
}

GpsStatus gps_print_selection_to(std::FILE* out) {
  SatelliteSelectionRecord s;
  const GpsStatus status = gps_read_selection_status(&s);
  if (unavailable(out, status, "Satellite selection data is not currently available\n")) return status;
  const char* mode = gps_selection_mode_text(s.mode);
  const char* dimension = gps_dimension_text(s.mode & kSelectionDimensionMask);
  if constexpr (fd::kEdition106) {
    // This edition's record has four fixed SV places and the count bits are not consulted, so all
    // four are printed.
    pc_fprintf(out, "Mode: %s %s SVs: %d %d %d %d \n", mode, dimension, s.sv[0], s.sv[1], s.sv[2], s.sv[3]);
  } else {
    pc_fprintf(out, "Mode: %s %s SVs:", mode, dimension);
    // The upper four bits give the count, at most 15, which is exactly the size of sv. Mode 0x4C
    // gives Manual, 3D and four satellites.
    for (int i = 0; i < (s.mode >> 4); ++i) pc_fprintf(out, " %d", s.sv[i]);
    pc_fprintf(out, "\n");
  }
  pc_fprintf(out, "PDOP: %f HDOP: %f VDOP: %f TDOP: %f\n", static_cast<double>(s.pdop), static_cast<double>(s.hdop),
      static_cast<double>(s.vdop), static_cast<double>(s.tdop));
  return GPS_OK;
}

GpsStatus gps_print_status_to(std::FILE* out) {
  ReceiverHealthRecord h;
  const GpsStatus status = gps_read_health_status(&h);
  if (unavailable(out, status, "State data is not currently available\n")) return status;
  pc_fprintf(out, "Status: %s\n", gps_status_text(h.status));
  // One indented line per set bit, lowest first: flags 0x12 prints SIG_PROC_ERROR and then
  // ANT_FEED_LINE_FAULT. With no bit set only the status line appears.
  for (int bit = 0; bit < 8; ++bit)
    if (h.flags & (1u << bit)) pc_fprintf(out, "\t%s\n", gps_flag_text(bit));
  return GPS_OK;
}

GpsStatus gps_print_time_to(std::FILE* out, const TimeOffset* offset) {
  DateTimeRecord t{};
  const GpsStatus status = gps_query_time_status(&t.gps);
  if (unavailable(out, status, "Date/Time information not available!\n")) return status;
  // Both conversions work in place on the one record, and their order matters: GPS time becomes
  // UTC first, and the local offset is applied to that result.
  gps_utc_date_time(&t, &t);
  if (offset) gps_utc_to_local(&t, &t, offset);
  // t.time.day selects the weekday name, while t.day is the day of the month.
  pc_fprintf(out, "%s Time: %s %02d/%02d/%04d %02d:%02d:%06.3f\n", offset ? "Local" : "UTC", gps_day_name(t.time.day),
      t.month, t.day, t.year, t.time.hours, t.time.minutes, static_cast<double>(t.time.seconds));
  return GPS_OK;
}

// The remaining functions bind the reports above to standard output and pass any status back
// unchanged.
GpsStatus gps_print_position(const TimeOffset* offset) { return gps_print_position_to(stdout, offset); }
GpsStatus gps_print_course_speed(const TimeOffset* offset, CourseMemory* memory) {
  return gps_print_course_speed_to(stdout, offset, memory);
}
void gps_print_raw_measurements() { gps_print_raw_measurements_to(stdout); }
void gps_print_ephemeris_status(EphemerisWatch* watch) { gps_print_ephemeris_status_to(stdout, watch); }
GpsStatus gps_print_selection() { return gps_print_selection_to(stdout); }
GpsStatus gps_print_status() { return gps_print_status_to(stdout); }
GpsStatus gps_print_time(const TimeOffset* offset) { return gps_print_time_to(stdout, offset); }
