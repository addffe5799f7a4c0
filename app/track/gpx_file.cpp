// The track's file: opened or continued, and each point put in place of
// the closing tags in one write.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/track/gpx_track.h"
#include "sensor/library.h"

namespace track {
namespace {

// Written after each point and also compared with a file's end in open(), so a change here makes
// open() refuse tracks that carry the old text.
constexpr const char* kTail = "    </trkseg>\n  </trk>\n</gpx>\n";
constexpr const char* kNewSegment = "    </trkseg>\n    <trkseg>\n";
// Ends both head() and kNewSegment, so a body that ends with it has a last segment without points.
constexpr const char* kEmptySegmentEnd = "<trkseg>\n";

std::string head(const std::string& creator) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<gpx version=\"1.1\" creator=\"" + creator + "\"\n"
         "     xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
         "  <trk>\n"
         "    <name>" + creator + "</name>\n"
         "    <trkseg>\n";
}

std::string reason(const std::string& path, const char* why) { return path + ": " + why; }

// Writes all of `text` at `at`; false with errno set when it could not.
bool writeAt(int fd, const std::string& text, int64_t at) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of nothing sets no errno, and the callers build their message from it.
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The end of a file: its last `count` bytes (fewer when it is shorter).
std::string lastBytes(int fd, int64_t size, std::size_t count) {
  const int64_t from = size > static_cast<int64_t>(count) ? size - static_cast<int64_t>(count) : 0;
  std::string text(static_cast<std::size_t>(size - from), '\0');
  const ssize_t n = pread(fd, text.data(), text.size(), static_cast<off_t>(from));
  // An error gives an empty text, which no comparison in open() accepts, so the file is refused
  // rather than overwritten.
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return text;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

GpxTrack::~GpxTrack() {
  if (fd_ < 0) return;
  fdatasync(fd_);
  close(fd_);
}

std::string GpxTrack::open(const std::string& path) {
  path_ = path;
  // No O_TRUNC: what the file holds must survive until it has been checked below.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return reason(path, std::strerror(errno));
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return reason(path, "not a regular file");
  }
  const std::string tail = kTail;
  if (st.st_size == 0) {
    if (!writeAt(fd, head(creator_) + tail, 0)) {
      // Taken first, since ftruncate and close may change errno. Cut back to empty, the file can
      // be started afresh by a later open(); with half a head it would be refused.
      const std::string why = reason(path, std::strerror(errno));
      ftruncate(fd, 0);
      close(fd);
      return why;
    }
    body_end_ = static_cast<int64_t>(head(creator_).size());
  } else {
    // Only a track this program wrote, whole, is continued.
    const std::string end = lastBytes(fd, st.st_size, tail.size() + std::strlen(kEmptySegmentEnd));
    // Given 5 as the size, lastBytes() returns the file's first five bytes.
    if (!endsWith(end, tail) || lastBytes(fd, 5, 5) != "<?xml") {
      close(fd);
      return reason(path, "not a GPX track this program wrote, so it is not continued; name another file");
    }
    body_end_ = st.st_size - static_cast<int64_t>(tail.size());
    // False when the track was left with an open but empty segment; add() then uses that one
    // instead of opening a second.
    segment_has_points_ = !endsWith(end.substr(0, end.size() - tail.size()), kEmptySegmentEnd);
    new_segment_ = true;
  }
  fd_ = fd;
  return "";
}

bool GpxTrack::writeBody(const std::string& text, std::string* why) {
  // The new text starts over the old closing tags and carries them along at its end. body_end_
  // advances by the text alone, so it again points at the tags, ready for the next point.
  if (writeAt(fd_, text + kTail, body_end_)) {
    body_end_ += static_cast<int64_t>(text.size());
    return true;
  }
  *why = reason(path_, std::strerror(errno));
  // Back to the last good point: the closing tags go where they stood,
  // in room the file already had.
  ftruncate(fd_, static_cast<off_t>(body_end_));
  writeAt(fd_, kTail, body_end_);
  return false;
}

std::string GpxTrack::add(const TrackPoint& point) {
  if (fd_ < 0 || (points_ > 0 && point.utcMillis == last_millis_)) return "";
  // With the last point at 5,000 ms, one at 15,000 stays in the segment and one at 15,001 opens a
  // new one.
  if (points_ > 0 && point.utcMillis - last_millis_ > kSegmentGapMillis) new_segment_ = true;
  const bool opens = new_segment_ && segment_has_points_;
  std::string why;
  if (!writeBody((opens ? kNewSegment : "") + trackPointText(point), &why)) {
    // Only the first failure of a run is told. new_segment_ and last_millis_ stay as they were, so
    // the next try still opens the segment it owes and the same fix is not taken for a duplicate.
    const bool tell = !failing_;
    failing_ = true;
    return tell ? "GPX track " + why + ": the point was not written" : "";
  }
  failing_ = false;
  new_segment_ = false;
  segment_has_points_ = true;
  last_millis_ = point.utcMillis;
  ++points_;
  return "";
}

std::string GpxTrack::addFix(const PositionRecord& position) {
  if (fd_ < 0) return "";
  GpsTimeRecord time{};
  DataRequest request{};
  request.item = ITEM_GPS_TIME;
  request.result = &time;
  if (gps_get_data(&request) != 0) return "";  // no date for the fix yet
  SatelliteSelectionRecord selection{};
  request = DataRequest{};
  request.item = ITEM_SAT_SELECTION;
  request.result = &selection;
  // A missing selection does not stop the point: it is written without a satellite count and DOPs.
  const bool selected = gps_get_data(&request) == 0;
  TrackPoint point{};
  if (!trackPointFrom(&point, position, time, selected ? &selection : nullptr)) return "";
  return add(point);
}

std::string GpxTrack::addLatest() {
  if (fd_ < 0) return "";
  PositionRecord position{};
  DataRequest request{};
  request.item = ITEM_POSITION_LLA;
  request.result = &position;
  if (gps_get_data(&request) != 0) return "";
  return addFix(position);
}

}  // namespace track
