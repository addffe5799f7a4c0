#include "app/log/position_log.h"

#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/edition.h"
#include "sensor/convert.h"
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

// Decimal degrees, north and east positive; -0 is written as 0.
double decimalDegrees(double radians) { return radians * GPS_DEG_PER_RAD + 0.0; }

// Edition 1.06: whole degrees, minutes and the hemisphere letter, three
// fields. An angle whose degrees do not fit shows stars in both numbers.
std::string degMinFields(double radians, int degreeDigits, const char* plus, const char* minus) {
  DegMin angle;
  gps_rad_to_degmin(&angle, radians);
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

// An exclusive lock on the log within a few milliseconds, or none.
constexpr int kLockTries = 20;
bool lockBriefly(int fd) {
  for (int i = 0; i < kLockTries; ++i) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;  // a file that takes no lock
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  return false;
}

// Why a write was cut short: the file reached the size this process may
// make (EFBIG), else the disk is full.
int shortWriteReason(int fd) {
  rlimit most{};
  const off_t end = lseek(fd, 0, SEEK_CUR);
  if (getrlimit(RLIMIT_FSIZE, &most) == 0 && most.rlim_cur != RLIM_INFINITY && end >= 0 &&
      static_cast<rlim_t>(end) >= most.rlim_cur)
    return EFBIG;
  return ENOSPC;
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
  return LogFix{p.time_of_fix, p.position.latitude, p.position.longitude, p.position.altitude, v.true_course,
                v.speed};
}

std::string formatLogFields(const LogFix& f) {
  FieldText clock;
  gps_clock_text(&clock, &f.localTime);
  std::string line = std::string(clock.text) + ",";
  if constexpr (fd::kEdition106) {
    line += degMinFields(f.latitude, 2, "N", "S") + degMinFields(f.longitude, 3, "E", "W");
  } else {
    line += number("%+07.5f", decimalDegrees(f.latitude), kLatitudeWidth) +
            number("%+08.5f", decimalDegrees(f.longitude), kLongitudeWidth);
  }
  return line + number("%3.1f", f.altitudeMetres * GPS_FEET_PER_METRE, kAltitudeWidth) +
         number("%05.1f", f.trueCourse, kCourseWidth) +
         number("%3.1f", static_cast<double>(f.speed) * GPS_MPH_PER_METRE_PER_SECOND, kSpeedWidth);
}

std::string logMarkField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string field = "\"";
  for (char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  return field + '"';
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
  const int fd = fileno(file_);
  // Other programs may append to the same file: a lock they take too keeps
  // a line and its undo apart from theirs. One held too long is not waited
  // for; the undo is then only as safe as its own check.
  const bool locked = lockBriefly(fd);
  ssize_t n;
  do {
    n = ::write(fd, text.data(), text.size());  // one write: nobody's line runs into it
  } while (n < 0 && errno == EINTR);
  int why = n < 0 ? errno : 0;
  if (n == static_cast<ssize_t>(text.size())) {
    // A device or pipe cannot be synced (EINVAL): what it took is written.
    if (fsync(fd) != 0 && errno != EINVAL) why = errno;
  } else if (n >= 0) {
    why = shortWriteReason(fd);
    if (n > 0) undoShortWrite(fd, static_cast<off_t>(n));
  }
  if (locked) flock(fd, LOCK_UN);
  if (why == 0) return true;
  if (error) *error = name_ + ": " + std::strerror(why);
  return false;
}

// Appending leaves the descriptor's offset at the end of what this write
// added; while the file still ends there, the `written` bytes before it are
// this process's own with nothing after them, and they go. Else they stay:
// someone else's line after them is never cut.
void PositionLog::undoShortWrite(int fd, off_t written) {
  struct stat st{};
  const off_t end = lseek(fd, 0, SEEK_CUR);
  if (end < written || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != end) return;
  if (ftruncate(fd, end - written) == 0) fsync(fd);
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
