// Time and coordinate conversions.
#include "sensor/convert.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/edition.h"

// clang-format off
const int16_t variation_grid[GPS_VARIATION_ROWS][GPS_VARIATION_COLUMNS] = {
  /* -80 */ {-21,-29,-37,-45,-54,-63,-72,-81,-91,-101,-113,-124,-127,-127,-127,127,127,127,127,119,107,97,87,79,70,62,54,47,39,31,24,16,9,1,-6,-14},
  /* -70 */ {-19,-25,-32,-39,-47,-55,-63,-70,-78,-86,-95,-104,-116,-127,-127,127,109,92,82,74,69,64,60,56,52,47,42,36,30,24,17,11,4,-2,-7,-13},
  /* -60 */ {-19,-24,-30,-37,-44,-51,-57,-63,-68,-71,-73,-71,-61,-31,15,36,43,44,44,43,42,41,40,40,39,37,34,30,25,18,11,4,-2,-7,-11,-15},
  /* -50 */ {-22,-24,-29,-34,-41,-47,-51,-54,-55,-53,-46,-35,-19,-2,12,21,26,28,29,29,29,28,28,29,29,29,28,25,20,13,5,-2,-9,-14,-17,-20},
  /* -40 */ {-25,-25,-26,-30,-35,-40,-43,-43,-41,-35,-26,-15,-5,3,10,15,18,21,22,22,22,21,21,21,22,22,22,20,16,8,0,-9,-16,-21,-23,-24},
  /* -30 */ {-25,-23,-20,-20,-24,-28,-31,-30,-27,-20,-13,-6,-1,4,8,11,14,16,17,17,17,17,16,16,16,16,16,15,11,4,-5,-14,-20,-24,-26,-27},
  /* -20 */ {-21,-16,-12,-10,-11,-15,-18,-19,-16,-11,-6,-2,1,4,6,9,11,13,14,14,13,13,13,13,13,12,12,11,7,0,-9,-17,-22,-25,-25,-24},
  /* -10 */ {-14,-10,-6,-3,-4,-6,-9,-10,-9,-6,-2,0,2,3,5,7,10,12,12,12,11,10,10,11,10,10,9,8,4,-3,-11,-18,-22,-23,-22,-19},
  /* +0  */ {-9,-6,-3,-1,0,-2,-4,-5,-5,-3,-1,1,1,2,4,6,9,11,11,11,10,9,9,9,9,9,8,6,2,-5,-13,-18,-21,-20,-17,-13},
  /* +10 */ {-6,-3,-1,1,1,0,-1,-3,-3,-2,-1,0,0,0,2,4,7,10,11,11,10,9,9,9,9,9,8,5,0,-7,-14,-18,-19,-18,-14,-10},
  /* +20 */ {-4,-1,0,2,2,1,0,-1,-2,-1,-1,-1,-2,-2,-1,1,5,8,10,11,11,11,11,11,11,10,7,3,-2,-9,-15,-18,-18,-15,-12,-7},
  /* +30 */ {-3,-1,1,2,3,3,2,1,0,0,-1,-3,-4,-5,-5,-2,2,6,9,12,13,14,14,14,13,11,8,2,-5,-12,-16,-18,-17,-15,-11,-7},
  /* +40 */ {-3,0,2,3,4,5,5,4,3,1,-1,-4,-7,-8,-8,-6,-2,3,8,12,15,17,18,18,16,13,8,1,-8,-15,-19,-20,-19,-15,-11,-7},
  /* +50 */ {-5,-1,2,5,7,8,9,8,7,4,0,-5,-9,-12,-12,-9,-5,1,7,12,17,20,22,22,21,17,9,-2,-13,-21,-25,-25,-22,-18,-14,-9},
  /* +60 */ {-6,-1,3,8,11,14,15,15,13,8,1,-6,-12,-15,-14,-11,-6,0,7,13,19,24,27,29,28,23,11,-8,-24,-33,-35,-33,-29,-24,-18,-12},
  /* +70 */ {-9,-2,5,10,16,20,23,23,21,16,6,-5,-12,-16,-15,-11,-6,1,8,15,23,29,35,39,41,35,10,-32,-50,-53,-50,-44,-38,-31,-23,-16},
  /* +80 */ {-13,-4,3,11,18,24,29,33,34,31,24,13,3,-2,-4,-1,4,10,17,25,34,43,53,64,78,113,-127,-102,-88,-77,-67,-58,-48,-39,-30,-21},
};
// clang-format on

namespace {

// Sunday comes first because day 0 is the first day of the GPS week, so the day number serves as
// the index unshifted.
constexpr const char* kDayNames[7] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

}  // namespace

// Years are counted from March, which puts a leap day at the end of its year. For 1980-01-06, y
// becomes 1979, era 4 and yoe 379; doy is 306 + 5 = 311, doe 138737, and 584388 + 138737 - 719468
// gives 3657.
int64_t gps_days_from_civil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  // Integer division truncates toward zero, so a negative year is lowered by 399 first to get the
  // floor: y = -1 gives era -1 and yoe 399, inside the 0..399 the leap terms rely on.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

namespace {

// The date of a day count from 1970-01-01 (valid for any year).
void civil_from_days(int64_t z, int16_t* year, int16_t* month, int16_t* day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The quotients take out the leap days before the division by 365. The last one matters on the
  // final day of an era: doe 146096 gives 145999 / 365 = 399, where 146000 would give year 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int16_t>(yoe + era * 400 + (m <= 2));
  *month = static_cast<int16_t>(m);
  *day = static_cast<int16_t>(doy - (153 * mp + 2) / 5 + 1);
}

const int64_t kGpsDayZero = gps_days_from_civil(1980, 1, 6);

bool leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int month_length(int year, int month) {
  static constexpr int kLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 31;  // not a month: no table read past its end
  return month == 2 && leap_year(year) ? 29 : kLength[month - 1];
}

// Truncation toward zero into an integer type, saturating; NaN gives 0.
template <typename Int>
Int trunc_to(double x) {
  // NaN compares false with both limits and would otherwise reach the cast, which is undefined for
  // it.
  if (std::isnan(x)) return 0;
  if (x <= std::numeric_limits<Int>::min()) return std::numeric_limits<Int>::min();
  if (x >= std::numeric_limits<Int>::max()) return std::numeric_limits<Int>::max();
  return static_cast<Int>(x);
}

// The date of whole day `d` since GPS day 0.
void date_of_gps_day(DateTimeRecord* dst, int64_t d) {
  civil_from_days(kGpsDayZero + d, &dst->year, &dst->month, &dst->day);
}

// A time past the end of the week runs on into the next one: week 10 with 604800 s gives day 77,
// the same as week 11 with 0 s. A non-finite time counts as the start of the week.
void week_to_date(DateTimeRecord* dst, int32_t week, float t) {
  const double days = std::isfinite(t) ? std::trunc(static_cast<double>(t) / GPS_SECONDS_PER_DAY) : 0.0;
  date_of_gps_day(dst, int64_t{7} * week + trunc_to<int32_t>(days));
}

}  // namespace

const char* gps_day_name(uint8_t day) { return day < 7 ? kDayNames[day] : "???"; }

// For t = 93784.5, n is 93784: day 1, and the remaining 7384 s give 2 hours and 3 minutes. The
// seconds are the fraction of 1563.075 minutes times 60, which is 4.5.
void gps_time_of_day(TimeOfDay* dst, float t) {
  if (!std::isfinite(t)) t = 0.0f;
  // Hours, minutes and the day come from the whole seconds, so they agree
  // with the seconds (which keep their fraction) and with the calendar date
  // taken from the same time: 59.7 s is 00:00 and 59.7, not 00:01.
  int32_t n = trunc_to<int32_t>(static_cast<double>(t));
  // A negative time keeps day 0 and is not wrapped, so its hours, minutes and seconds come out
  // negative or zero; gps_utc_date_time adds a week before it calls here.
  uint8_t day = 0;
  if (n >= 86400) {  // the day loop in one step
    day = static_cast<uint8_t>((n / 86400) % 7);
    n %= 86400;
  }
  dst->hours = static_cast<int16_t>(n / 3600);
  dst->minutes = static_cast<int16_t>((n % 3600) / 60);
  const double q = static_cast<double>(t) / 60.0;
  dst->seconds = static_cast<float>(60.0 * (q - std::trunc(q)));
  dst->day = day;
}

void gps_week_to_date(DateTimeRecord* dst, int16_t week, float t) { week_to_date(dst, week, t); }

void gps_utc_date_time(DateTimeRecord* dst, const DateTimeRecord* src) {
  // Taken by value first, since dst may be src.
  const GpsTimeRecord gps = src->gps;
  float t = gps.time_of_week - gps.utc_offset;
  // Held in 32 bits so that the borrow below cannot wrap at week -32768.
  int32_t week = gps.week;
  // Week 100, 5 s with an offset of 18 s gives -13 s, which becomes week 99, 604787 s: Saturday
  // 23:59:47. If the float sum rounds up to 604800, the date moves on seven days and the day of
  // week wraps to 0, so the two still agree.
  if (t < 0) {
    t = t + static_cast<float>(GPS_SECONDS_PER_WEEK);
    week -= 1;
  }
  dst->gps = gps;
  week_to_date(dst, week, t);
  gps_time_of_day(&dst->time, t);
}

void gps_date_time_to_gps(GpsTimeRecord* dst, const DateTimeRecord* src) {
  const int64_t d = gps_days_from_civil(src->year, src->month, src->day) - kGpsDayZero;
  // Division truncates here too: 1980-01-05 has d = -1, giving week 0 and r = -1, which the
  // correction below turns into week -1, day 6, a Saturday.
  int64_t week = d / 7;
  int64_t r = d % 7;
  if (r < 0) {  // days before GPS day 0 belong to negative weeks
    r += 7;
    week -= 1;
  }
  // The day is clamped along with the week, so an early date lands on the first day of the lowest
  // week and a late one on the last day of the highest.
  if (week < INT16_MIN) {
    week = INT16_MIN;
    r = 0;
  } else if (week > INT16_MAX) {
    week = INT16_MAX;
    r = 6;
  }
  // Days, hours and minutes add up to whole seconds that a float holds exactly for a normal time
  // of day; the fraction goes in last, so rounding happens once.
  float tow = static_cast<float>(r * 86400);
  tow = tow + static_cast<float>(src->time.hours * 3600);
  tow = tow + static_cast<float>(src->time.minutes * 60);
  tow = tow + src->time.seconds;
  dst->week = static_cast<int16_t>(week);
  dst->time_of_week = tow;
}

int16_t gps_offset_time_of_day(TimeOfDay* dst, const TimeOfDay* src, const TimeOffset* offset) {
  TimeOfDay t = *src;
  int hours = t.hours;
  int minutes = t.minutes;
  // Minutes are settled before hours so that their carry counts in the day test. 23:45 with +5:30
  // makes 75 minutes, so 24:15, then 29:15, and ends as 05:15 with change 1. A single correction
  // by 60 is enough for offsets of up to 59 minutes.
  if (offset->minutes != 0) {
    minutes += offset->minutes;
    if (minutes < 0) {
      minutes += 60;
      hours -= 1;
    }
    if (minutes >= 60) {
      minutes -= 60;
      hours += 1;
    }
  }
  hours += offset->hours;
  int16_t change = 0;
  if (hours < 0) {
    hours += 24;
    t.day = t.day == 0 ? 6 : static_cast<uint8_t>(t.day - 1);
    change = -1;
  } else if (hours >= 24) {
    hours -= 24;
    t.day = t.day >= 6 ? 0 : static_cast<uint8_t>(t.day + 1);
    change = 1;
  }
  t.hours = static_cast<int16_t>(hours);
  t.minutes = static_cast<int16_t>(minutes);
  *dst = t;
  return change;
}

// One month border at most is crossed, and the day is then set outright, so the result holds for
// steps of a single day: 1999-12-31 plus 1 gives day 32 and becomes 2000-01-01.
void gps_date_add_days(DateTimeRecord* dst, const DateTimeRecord* src, int16_t change) {
  DateTimeRecord r = *src;
  int year = r.year;
  int month = r.month;
  int day = r.day + change;
  if (day > month_length(year, month)) {
    day = 1;
    if (++month > 12) {
      month = 1;
      ++year;
    }
  } else if (day < 1) {
    if (--month < 1) {
      month = 12;
      --year;
    }
    // Looked up after month and year have stepped back, so the length is that of the new month:
    // the day before 2000-03-01 is February 29.
    day = month_length(year, month);
  }
  r.year = static_cast<int16_t>(year);
  r.month = static_cast<int16_t>(month);
  r.day = static_cast<int16_t>(day);
  *dst = r;
}

void gps_utc_to_local(DateTimeRecord* dst, const DateTimeRecord* src, const TimeOffset* offset) {
  DateTimeRecord r = *src;
  // The time is shifted first because its day change is what moves the date.
  const int16_t change = gps_offset_time_of_day(&r.time, &r.time, offset);
  gps_date_add_days(dst, &r, change);
}

void gps_local_to_utc(DateTimeRecord* dst, const DateTimeRecord* src, const TimeOffset* offset) {
  // Hours and minutes are added separately, so both need their sign turned: +5:30 becomes -5 and
  // -30.
  const TimeOffset back{static_cast<int16_t>(-offset->hours), static_cast<int16_t>(-offset->minutes)};
  gps_utc_to_local(dst, src, &back);
}

void gps_rad_to_degmin(DegMin* dst, double radians) {
  // Truncation gives degrees and minutes the same sign. For -0.5 degrees the whole part is 0 and
  // the sign survives in the minutes, -30.
  const int16_t degrees = trunc_to<int16_t>(std::trunc(radians * GPS_DEG_PER_RAD));
  dst->degrees = degrees;
  dst->minutes = radians * GPS_ARCMIN_PER_RAD - degrees * 60.0;
}

void gps_degmin_round(DegMin* dst, const DegMin* src, int decimals) {
  const double scale = std::pow(10.0, decimals);
  // Rounding works on the whole angle in minutes, so a carry reaches the degrees by itself. For
  // -12 degrees -34.567 at 2 decimals, 754.567 rounds to 754.57 and splits into 12 and 34.57, and
  // both get the minus sign back.
  const double total = src->degrees * 60.0 + src->minutes;  // signed minutes of arc
  const double magnitude = std::round(std::fabs(total) * scale) / scale;
  const double degrees = std::floor(magnitude / 60.0);
  // The quotient can round up to a whole degree and leave a tiny negative remainder, which fmax
  // lifts to 0. It also turns a NaN remainder into 0.
  const double minutes = std::fmax(magnitude - degrees * 60.0, 0.0);
  const int16_t whole = trunc_to<int16_t>(degrees);
  dst->degrees = static_cast<int16_t>(total < 0 ? -whole : whole);
  dst->minutes = total < 0 ? -minutes : minutes;
}

void gps_position_display(PositionDisplayRecord* dst, const PositionRecord* src) {
  if (src != &dst->position) std::memmove(&dst->position, src, sizeof(PositionRecord));
  const PositionRecord p = dst->position;
  gps_rad_to_degmin(&dst->latitude, p.latitude);
  gps_rad_to_degmin(&dst->longitude, p.longitude);
  gps_time_of_day(&dst->time_of_fix, p.time_of_fix);
}

void gps_course_speed(CourseSpeedRecord* dst, const VelocityRecord* src, CourseMemory* memory) {
  if (src != &dst->velocity) std::memmove(&dst->velocity, src, sizeof(VelocityRecord));
  const VelocityRecord v = dst->velocity;
  const double e = v.east;
  const double n = v.north;
  const double speed = std::sqrt(n * n + e * e);
  dst->speed = static_cast<float>(speed);
  const bool still = e == 0.0 && n == 0.0;
  double course;
  if constexpr (fd::kEdition106) {
    course = still ? 0.0 : std::atan2(e, n);
    if (course < 0) course += GPS_TWO_PI;
  } else {
    // An east speed of -3 and a north speed of -4 give exactly 5, which is not below the limit, so
    // the course is computed: atan2 with east first runs clockwise from north and gives -143.13
    // degrees, wrapped to 216.87.
    if (still || speed < GPS_COURSE_SPEED_MIN) {
      course = memory->last_course;
    } else {
      course = std::atan2(e, n);
      if (course < 0) course += GPS_TWO_PI;
    }
    memory->last_course = course;
  }
  dst->true_course = static_cast<float>(course * GPS_DEG_PER_RAD);
  dst->magnetic_course = dst->true_course;
  gps_time_of_day(&dst->time_of_fix, v.time_of_fix);
}

void gps_magnetic_course(CourseSpeedRecord* record, const double* lat_lon) {
  const double lat = lat_lon[0];
  // Written as a negated range test so that NaN, which fails both comparisons, is turned away as
  // well.
  if (!(lat >= -GPS_VARIATION_LAT_LIMIT && lat <= GPS_VARIATION_LAT_LIMIT)) {
    record->magnetic_course = GPS_MAG_OUTSIDE_GRID;
    return;
  }
  double v = 0.0;
  gps_magnetic_variation(lat_lon, &v);
  // East variation is subtracted: a true course of 5 with 10 east gives -5, wrapped to 355. The
  // grid stays within 127 degrees, so one wrap suffices. Needs the true course that
  // gps_course_speed sets.
  float magnetic = record->true_course - static_cast<float>(GPS_DEG_PER_RAD * v);
  if (magnetic < 0) magnetic += 360.0f;
  if (magnetic > 360.0f) magnetic -= 360.0f;
  record->magnetic_course = magnetic;
}

void gps_magnetic_variation(const double* lat_lon, double* variation) {
  // Row steps: grid row p - 1 for p = i and i + 1, so i stays within 1..16;
  // latitudes beyond the grid (or not a number) take its edge rows.
  double a = lat_lon[0] * GPS_VARIATION_GRID_SCALE + 9.0;
  // Must come before the clamp, since fmax drops a NaN and would pick the southern edge row
  // instead of the equator.
  if (std::isnan(a)) a = 9.0;
  a = std::fmin(std::fmax(a, 1.0), 17.0);
  // Column steps wrap around the circle; any longitude lands in 0..36.
  double b = lat_lon[1] * GPS_VARIATION_GRID_SCALE;
  if (!std::isfinite(b)) b = 0.0;
  b = std::fmod(b, 36.0);
  if (b < 0) b += 36.0;
  const int i = a >= 17.0 ? 16 : static_cast<int>(a);
  // A tiny negative longitude can round to exactly 36 when the circle is added; it is then taken
  // as column 0 with no fraction.
  const int j = b >= 36.0 ? 0 : static_cast<int>(b);
  const double f = a - i;
  const double g = b >= 36.0 ? 0.0 : b - j;
  // Column 36 wraps to 0. At 45 north, 5 west, a is 13.5 and b 35.5, so the cells -7, -3, -9 and
  // -5 weigh a quarter each and give -6 degrees.
  auto G = [](int p, int q) -> double { return variation_grid[p - 1][q > 35 ? q - 36 : q]; };
  const double v = G(i, j) * (1 - f) * (1 - g) + G(i, j + 1) * (1 - f) * g + G(i + 1, j) * (1 - g) * f +
                   G(i + 1, j + 1) * f * g;
  *variation = v * GPS_RAD_PER_DEG;
}
