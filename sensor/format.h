// How values are shown on the screen, in the position log and in the
// reports: the display units, and one formatter per kind of value, each
// held to its field's width.
//
// The line has no checksum, so a corrupted byte can still make a
// well-formed frame whose values are absurd. A field therefore never takes
// more than its width: a value that does not fit gives stars of that
// width, and a value that is not a number or infinite gives an empty text
// (the screen pads it to blanks). Every formatter writes into a
// caller-owned FieldText and cannot fail.
#pragma once

#include <cstdint>

#include "sensor/display_records.h"

// ---- display units --------------------------------------------------------------
inline constexpr double GPS_FEET_PER_METRE = 100.0 / 30.48;
inline constexpr double GPS_MPH_PER_METRE_PER_SECOND = 3600.0 * 0.0006213711922373339;

// Places of minutes shown wherever an angle is shown in degrees and minutes.
inline constexpr int GPS_MINUTES_DECIMALS = 4;

// One field's text. Widths above GPS_FIELD_WIDTH_MAX are taken as that.
inline constexpr int GPS_FIELD_WIDTH_MAX = 40;
struct FieldText {
  char text[GPS_FIELD_WIDTH_MAX + 1];
};

// ---- plain numbers -----------------------------------------------------------------
// `value` in `format` (printf, one double conversion) when that takes at
// most `width` characters, else `width` stars; empty when not finite. A
// zero is shown without a sign, also when it is -0.
void gps_field_double(FieldText* dst, const char* format, double value, int width);

// `value` truncated toward zero, in `format` (printf, one int conversion),
// held to `width` like gps_field_double.
void gps_field_whole(FieldText* dst, const char* format, double value, int width);

// Hours, minutes and whole seconds (truncated) of `time` as "hh:mm:ss":
// always 8 characters, each part held to two (blanks when not a number).
void gps_clock_text(FieldText* dst, const TimeOfDay* time);

// ---- angles ------------------------------------------------------------------------
// Whether an angle lies south or west: the sign of the whole angle, not of
// its minutes alone (5 degrees and -1e-9 minutes is a hair short of 5
// degrees, north). An angle of -0 is not negative.
bool gps_degmin_negative(const DegMin* angle);

// Fit of an angle in a field with a given number of degree digits.
enum DegMinFit : uint8_t { GPS_DEGMIN_FITS, GPS_DEGMIN_TOO_WIDE, GPS_DEGMIN_NOT_FINITE };

// An angle as shown: its magnitude rounded to GPS_MINUTES_DECIMALS places
// of minutes with the carry taken into the degrees (never 60.0000 minutes),
// and its hemisphere. `fit` says whether the whole degrees have at most
// `degree_digits` digits; when it is not GPS_DEGMIN_FITS, degrees and
// minutes are 0.
struct DegMinShown {
  int16_t degrees;  // magnitude
  double minutes;   // magnitude, 0 <= minutes < 60
  bool negative;    // south or west
  DegMinFit fit;
};
void gps_degmin_shown(DegMinShown* dst, const DegMin* angle, int degree_digits);

// The angle's magnitude as degrees (zero-padded to `degree_digits`), the
// degree sign (byte 0xF8), minutes in 7 cells and an apostrophe
// ("33\37030.0000'"): always degree_digits + 9 characters, stars when the
// degrees do not fit, empty when the angle is not finite.
void gps_degmin_text(FieldText* dst, const DegMin* angle, int degree_digits);

// The angle in decimal degrees, north and east positive.
double gps_decimal_degrees(const DegMin* angle);
