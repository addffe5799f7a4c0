// The live GPX track (--gpx FILE): a trackpoint for each new fix, written
// at once, so the file is a complete GPX 1.1 document whenever it is read.
// Every write puts the point and the closing tags in place of the old
// closing tags in one call; a write that fails (a full disk) is undone, so
// the file ends with its last good point and its closing tags. A file this
// program wrote before is continued with a new segment. Toolkit-free.
#pragma once

#include <cstdint>
#include <string>

#include "sensor/records.h"

namespace track {

// One trackpoint, worked out from the sensor's records.
struct TrackPoint {
  double latitude;   // degrees, north positive
  double longitude;  // degrees, east positive, -180 <= x < 180
  double elevation;  // metres, in the datum the sensor's I/O options chose
  int64_t utcMillis;  // milliseconds since 1970-01-01 00:00 UTC
  const char* fix;    // "none", "2d" or "3d"
  int satellites;     // used in the fix; -1: not known
  bool dops;          // the DOPs below are known
  float hdop, vdop, pdop;
};

// Fills `point` from a position, the sensor's latest time (for the week
// and the UTC offset) and its satellite selection (null: none yet). False
// when the point has no place in a track: no time yet, or a position that
// is not a number.
bool trackPointFrom(TrackPoint* point, const PositionRecord& position, const GpsTimeRecord& time,
                    const SatelliteSelectionRecord* selection);

// The <trkpt> element of `point`, with its line end.
std::string trackPointText(const TrackPoint& point);

// A fix time this far after the last point's starts a new segment: the
// line was lost, or the sensor had no fix.
inline constexpr int64_t kSegmentGapMillis = 10'000;

class GpxTrack {
 public:
  // `creator`: the program that writes the track, as the file names it.
  explicit GpxTrack(std::string creator) : creator_(std::move(creator)) {}
  ~GpxTrack();
  GpxTrack(const GpxTrack&) = delete;
  GpxTrack& operator=(const GpxTrack&) = delete;

  // Creates `path` as an empty track, or continues the track this program
  // wrote there before (with a new segment at the next point). Returns ""
  // or why it cannot be written ("path: reason"); a file that is not such
  // a track is left alone.
  std::string open(const std::string& path);
  bool isOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

  // Adds `point` unless it is the fix written last. Returns "" or, once
  // for a run of failures, why the point was not written (the file keeps
  // the points before it and stays whole; the next point is tried again).
  std::string add(const TrackPoint& point);
  // add() for the position with the sensor's latest time and selection.
  std::string addFix(const PositionRecord& position);
  // addFix() for the latest position the library holds, when there is one.
  std::string addLatest();
  // Number of points written in this run.
  int points() const { return points_; }

 private:
  bool writeBody(const std::string& text, std::string* why);

  std::string creator_;
  std::string path_;
  int fd_ = -1;
  int64_t body_end_ = 0;  // where the closing tags begin
  bool segment_has_points_ = false;
  bool new_segment_ = false;  // the next point opens a segment
  bool failing_ = false;
  int64_t last_millis_ = 0;  // the fix written last, once points_ > 0
  int points_ = 0;
};

}  // namespace track
