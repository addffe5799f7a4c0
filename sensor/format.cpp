// Field formatters shared by the screen, the position log and the reports.
#include "sensor/format.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "sensor/convert.h"

namespace {

int held_width(int width) { return std::clamp(width, 0, GPS_FIELD_WIDTH_MAX); }

void set_text(FieldText* dst, const char* text) {
  std::strncpy(dst->text, text, GPS_FIELD_WIDTH_MAX);
  dst->text[GPS_FIELD_WIDTH_MAX] = '\0';
}

void fill(FieldText* dst, char c, int width) {
  const int w = held_width(width);
  std::memset(dst->text, c, w);
  dst->text[w] = '\0';
}

// printf into the field when the whole text fits in `width`, else stars.
void put(FieldText* dst, int width, const char* format, ...) __attribute__((format(printf, 3, 4)));
void put(FieldText* dst, int width, const char* format, ...) {
  char buffer[2 * GPS_FIELD_WIDTH_MAX];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0 || n > held_width(width)) return fill(dst, '*', width);
  set_text(dst, buffer);
}

double total_minutes(const DegMin* a) { return a->degrees * 60.0 + a->minutes; }

}  // namespace

// The formats are the callers' own, each with exactly one conversion of the
// stated type; the compiler cannot see them here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

void gps_field_double(FieldText* dst, const char* format, double value, int width) {
  if (!std::isfinite(value)) return set_text(dst, "");
  // Adding 0 turns -0 into 0: a zero is shown without a sign.
  put(dst, width, format, value + 0.0);
}

void gps_field_whole(FieldText* dst, const char* format, double value, int width) {
  if (!std::isfinite(value)) return set_text(dst, "");
  const double whole = std::trunc(value);
  if (std::fabs(whole) > 2147483647.0) return fill(dst, '*', width);
  put(dst, width, format, static_cast<int>(whole));
}

#pragma GCC diagnostic pop

void gps_clock_text(FieldText* dst, const TimeOfDay* time) {
  const double parts[3] = {static_cast<double>(time->hours), static_cast<double>(time->minutes),
                           static_cast<double>(time->seconds)};
  char out[3 * 3] = {};
  for (int i = 0; i < 3; ++i) {
    FieldText part;
    gps_field_whole(&part, "%02d", parts[i], 2);
    // A part that is not a number keeps its two cells, as blanks.
    std::memcpy(out + 3 * i, part.text[0] ? part.text : "  ", 2);
    out[3 * i + 2] = i < 2 ? ':' : '\0';
  }
  set_text(dst, out);
}

bool gps_degmin_negative(const DegMin* angle) { return total_minutes(angle) < 0; }

void gps_degmin_shown(DegMinShown* dst, const DegMin* angle, int degree_digits) {
  *dst = DegMinShown{0, 0.0, gps_degmin_negative(angle), GPS_DEGMIN_FITS};
  if (!std::isfinite(total_minutes(angle))) {
    dst->fit = GPS_DEGMIN_NOT_FINITE;
    return;
  }
  DegMin rounded;
  gps_degmin_round(&rounded, angle, GPS_MINUTES_DECIMALS);
  const int degrees = std::abs(rounded.degrees);  // held to 16 bits: more is too wide anyway
  if (degrees >= std::pow(10.0, std::clamp(degree_digits, 0, 4))) {
    dst->fit = GPS_DEGMIN_TOO_WIDE;
    return;
  }
  dst->degrees = static_cast<int16_t>(degrees);
  dst->minutes = std::fabs(rounded.minutes);
}

void gps_degmin_text(FieldText* dst, const DegMin* angle, int degree_digits) {
  DegMinShown shown;
  gps_degmin_shown(&shown, angle, degree_digits);
  const int width = degree_digits + 9;
  if (shown.fit == GPS_DEGMIN_NOT_FINITE) return set_text(dst, "");
  if (shown.fit == GPS_DEGMIN_TOO_WIDE) return fill(dst, '*', width);
  put(dst, width, "%0*d\370%7.4f'", degree_digits, shown.degrees, shown.minutes);
}

double gps_decimal_degrees(const DegMin* angle) { return angle->degrees + angle->minutes / 60.0; }
