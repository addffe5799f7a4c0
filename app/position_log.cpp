/*
 * Turns position fixes into comma-separated lines and appends text to a log file. logFixOf joins
 * the position and course records into a LogFix, and formatLogFields prints it in the edition's
 * layout, ending in a comma so that the Mark text can follow. PositionLog holds the open file:
 * open and reopen both go through replaceWith, and write pushes each text out to the disk.
 * stillInPlace tells whether the path still leads to the open file, and reopen starts again at
 * that path.
 */
#include "app/position_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/edition.h"

namespace {

constexpr double kFeetPerMetre = 100.0 / 30.48;
constexpr double kMphPerMetrePerSecond = 3600.0 * 0.0006213711922373339;

// The minutes carry the sign too: -5 degrees and -30 minutes add up to -5.5.
double decimalDegrees(const DegMin& a) { return a.degrees + a.minutes / 60.0; }

// The hemisphere goes by the sign of the angle; a whole-degree angle has
// minutes of 0, so the degrees decide too.
bool negative(const DegMin& a) { return a.degrees < 0 || std::signbit(a.minutes); }

// The course is padded with zeros to five characters: 7.5 becomes "007.5".
std::string trailer(const LogFix& f) {
  char out[96];
  std::snprintf(out, sizeof out, "%3.1f,%05.1f,%3.1f,", f.altitudeMetres * kFeetPerMetre,
                static_cast<double>(f.trueCourse),
                static_cast<double>(f.speed) * kMphPerMetrePerSecond);
  return out;
}

}  // namespace

// The columns must stay in step with what formatLogFields prints for the same edition.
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
  char head[128];
  const int h = f.localTime.hours, m = f.localTime.minutes;
  const int s = static_cast<int>(f.localTime.seconds);  // truncated
  if constexpr (fd::kEdition106) {
    std::snprintf(head, sizeof head, "%02d:%02d:%02d,%02d,%6.4f,%s%03d,%6.4f,%s", h, m, s,
                  std::abs(f.latitude.degrees), std::fabs(f.latitude.minutes),
                  negative(f.latitude) ? "S," : "N,", std::abs(f.longitude.degrees),
                  std::fabs(f.longitude.minutes), negative(f.longitude) ? "W," : "E,");
  } else {
    std::snprintf(head, sizeof head, "%02d:%02d:%02d,%+07.5f,%+08.5f,", h, m, s,
                  decimalDegrees(f.latitude), decimalDegrees(f.longitude));
  }
  return head + trailer(f);
}

// Closes the old log first, so after a failure no log is open.
bool PositionLog::open(const std::string& name, std::string* error) {
  close();
  return replaceWith(name, error);
}

bool PositionLog::reopen(std::string* error) {
  // Copies, because replaceWith assigns to both members while it still reads its argument. The
  // full path finds the same place after a change of directory; the name as first given is put
  // back afterwards.
  const std::string name = name_, path = path_;
  if (!replaceWith(path, error)) return false;
  name_ = name;
  return true;
}

bool PositionLog::replaceWith(const std::string& name, std::string* error) {
  // Has to come before fopen, which creates a missing file; the answer decides whether the header
  // line is written.
  const bool exists = access(name.c_str(), F_OK) == 0;
  std::FILE* f = std::fopen(name.c_str(), "a");
  if (!f) {
    if (error) *error = name + ": " + std::strerror(errno);
    return false;
  }
  // Unbuffered: a write that fails leaves nothing behind to come out later.
  std::setvbuf(f, nullptr, _IONBF, 0);
  // The old file is let go only once the new one is open, so a failed fopen during reopen leaves
  // it in use.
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

// Keeps the name and path, which reopen needs. A second call does nothing.
void PositionLog::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

bool PositionLog::write(const std::string& text, std::string* error) {
  if (!file_) {
    if (error) *error = "The log file is not open";
    return false;
  }
  // Cleared so that an error from an earlier call is not reported here; a failure that sets no
  // errno is reported as EIO.
  errno = 0;
  // A device or pipe cannot be synced (EINVAL): what it took is written.
  const bool ok = std::fwrite(text.data(), 1, text.size(), file_) == text.size() &&
                  std::fflush(file_) == 0 && (fsync(fileno(file_)) == 0 || errno == EINVAL);
  if (!ok) {
    if (error) *error = name_ + ": " + std::strerror(errno ? errno : EIO);
    std::clearerr(file_);
  }
  return ok;
}

void PositionLog::flush() {
  if (file_) std::fflush(file_);
}

bool PositionLog::stillInPlace() const {
  if (!file_) return false;
  struct stat named{}, open{};
  if (stat(path_.c_str(), &named) != 0 || fstat(fileno(file_), &open) != 0) return false;
  // Inode numbers are unique only within one device, so both must match. A file moved away and
  // replaced by another of the same name fails this test.
  return named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}
