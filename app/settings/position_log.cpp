#include "app/settings/position_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/edition.h"
#include "sensor/format.h"

namespace {

// Each field is held to the most its format takes for any sensible value
// (stars beyond that, empty when not a number), so a corrupted value can
// neither run into the next field nor add one.
constexpr int kLatitudeWidth = 9;    // -90.00000
constexpr int kLongitudeWidth = 10;  // -180.00000
constexpr int kMinutesWidth = 7;     // 59.9999
constexpr int kAltitudeWidth = 7;    // feet: up to 99999.9
constexpr int kCourseWidth = 5;      // 359.9
constexpr int kSpeedWidth = 7;       // miles per hour: up to 99999.9

// One number and its comma.
std::string number(const char* format, double value, int width) {
  FieldText f;
  gps_field_double(&f, format, value, width);
  return std::string(f.text) + ",";
}

// Edition 1.06: whole degrees, minutes and the hemisphere letter, three
// fields. An angle whose degrees do not fit shows stars in both numbers.
std::string degMinFields(const DegMin& angle, int degreeDigits, const char* plus, const char* minus) {
  DegMinShown shown;
  gps_degmin_shown(&shown, &angle, degreeDigits);
  if (shown.fit == GPS_DEGMIN_NOT_FINITE) return ",,,";
  std::string degrees(static_cast<std::size_t>(degreeDigits), '*');
  std::string minutes(kMinutesWidth, '*');
  if (shown.fit == GPS_DEGMIN_FITS) {
    FieldText f;
    gps_field_whole(&f, degreeDigits == 2 ? "%02d" : "%03d", shown.degrees, degreeDigits);
    degrees = f.text;
    gps_field_double(&f, "%6.4f", shown.minutes, kMinutesWidth);
    minutes = f.text;
  }
  return degrees + "," + minutes + "," + (shown.negative ? minus : plus) + ",";
}

}  // namespace

const char* logHeaderLine() {
  if constexpr (fd::kEdition106) {
    return "Time,Lat:Deg,Lat:Min,N-S,Lon:Deg,Lon:Min,E-W,Alt,COG,SOG,Mark\n";
  } else {
    return "Time,Lat,Lon,Alt,COG,SOG,Mark\n";
  }
}

LogFix logFixOf(const PositionDisplayRecord& p, const CourseSpeedRecord& v) {
  return LogFix{p.time_of_fix, p.latitude, p.longitude, p.position.altitude, v.true_course, v.speed};
}

std::string formatLogFields(const LogFix& f) {
  FieldText clock;
  gps_clock_text(&clock, &f.localTime);
  std::string line = std::string(clock.text) + ",";
  if constexpr (fd::kEdition106) {
    line += degMinFields(f.latitude, 2, "N", "S") + degMinFields(f.longitude, 3, "E", "W");
  } else {
    line += number("%+07.5f", gps_decimal_degrees(&f.latitude), kLatitudeWidth) +
            number("%+08.5f", gps_decimal_degrees(&f.longitude), kLongitudeWidth);
  }
  return line + number("%3.1f", f.altitudeMetres * GPS_FEET_PER_METRE, kAltitudeWidth) +
         number("%05.1f", f.trueCourse, kCourseWidth) +
         number("%3.1f", static_cast<double>(f.speed) * GPS_MPH_PER_METRE_PER_SECOND, kSpeedWidth);
}

bool PositionLog::open(const std::string& name, std::string* error) {
  close();
  return replaceWith(name, error);
}

bool PositionLog::reopen(std::string* error) {
  const std::string name = name_, path = path_;
  if (!replaceWith(path, error)) return false;
  name_ = name;
  return true;
}

bool PositionLog::replaceWith(const std::string& name, std::string* error) {
  struct stat st {};
  const bool exists = stat(name.c_str(), &st) == 0;
  // Only a regular file: opening a FIFO waits for a reader (the whole
  // interface with it), and one whose reader leaves fails every write.
  // Close-on-exec: the DOS shell and what it runs get no hold on the log.
  bool regular = !exists || S_ISREG(st.st_mode);
  std::FILE* f = regular ? std::fopen(name.c_str(), "ae") : nullptr;
  const int why = errno;
  if (f && (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode))) {
    std::fclose(f);
    f = nullptr;
    regular = false;
  }
  if (!f) {
    if (error) *error = name + ": " + (regular ? std::strerror(why) : "not a regular file");
    return false;
  }
  // Unbuffered: a write that fails leaves nothing behind to come out later.
  std::setvbuf(f, nullptr, _IONBF, 0);
  close();
  file_ = f;
  name_ = name;
  // Where it is, also after the working directory changes.
  char cwd[4096];
  path_ = name.starts_with('/') || getcwd(cwd, sizeof cwd) == nullptr ? name : std::string(cwd) + "/" + name;
  // What the file held is kept as it is, also a last line without its end.
  whole_size_ = regularSize();
  if (!exists && !write(logHeaderLine(), error)) {
    close();
    return false;
  }
  return true;
}

void PositionLog::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

bool PositionLog::write(const std::string& text, std::string* error) {
  if (!file_) {
    if (error) *error = "The log file is not open";
    return false;
  }
  errno = 0;
  // A device or pipe cannot be synced (EINVAL): what it took is written.
  const bool ok = std::fwrite(text.data(), 1, text.size(), file_) == text.size() &&
                  std::fflush(file_) == 0 && (fsync(fileno(file_)) == 0 || errno == EINVAL);
  if (ok) {
    if (text.ends_with('\n')) whole_size_ = regularSize();
    return true;
  }
  const int why = errno ? errno : EIO;
  std::clearerr(file_);
  // Appending goes on at the end, so once there is room again the next line
  // starts on a line of its own. A cut that fails leaves the reason as it was.
  if (whole_size_ >= 0 && regularSize() > whole_size_ && ftruncate(fileno(file_), whole_size_) == 0) {
    fsync(fileno(file_));
  }
  if (error) *error = name_ + ": " + std::strerror(why);
  return false;
}

long PositionLog::regularSize() const {
  struct stat st{};
  if (fstat(fileno(file_), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long>(st.st_size);
}

void PositionLog::flush() {
  if (file_) std::fflush(file_);
}

bool PositionLog::stillInPlace() const {
  if (!file_) return false;
  struct stat named{}, open{};
  if (stat(path_.c_str(), &named) != 0 || fstat(fileno(file_), &open) != 0) return false;
  return named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}
