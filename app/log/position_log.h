// The position log: a comma-separated text file with a header line, one
// line per logging interval and marked points.
#pragma once

#include <cstdint>
#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "sensor/display_records.h"

// The header line of a new log file (with its line end).
const char* logHeaderLine();

// What one log line shows.
struct LogFix {
  TimeOfDay localTime;  // local time of fix
  double latitude;      // radians, north positive
  double longitude;     // radians, east positive
  double altitudeMetres;
  float trueCourse;     // degrees
  float speed;          // metres per second
};

// What the log shows of the window's latest position (time of fix already
// local) and velocity (all zero before the first one).
LogFix logFixOf(const PositionDisplayRecord& position, const CourseSpeedRecord& courseSpeed);

// The line for `fix` without its line end; an unmarked line ends with a
// comma (the empty Mark field). Each angle goes from radians to what the
// line shows in one step: decimal degrees (edition 1.06: degrees and
// minutes).
std::string formatLogFields(const LogFix& fix);

// The Mark field of a marked line for `text` (in the file's character set,
// see markText of the mark dialog): as it stands, or, when it holds a
// comma, a double quote or a line break, between double quotes with each
// of its quotes doubled, so that a CSV reader still sees the one field.
std::string logMarkField(std::string_view text);

// The open log file, which other programs may append to as well. Every
// write is flushed to disk before it returns, so a line is on disk when the
// screen says it was logged; a write that fails is reported, never silent,
// and the part of it that got in is taken out again, so a full disk never
// leaves half a line for the next one to be glued to. Bytes another
// program wrote are never removed.
class PositionLog {
 public:
  PositionLog() = default;
  PositionLog(const PositionLog&) = delete;
  PositionLog& operator=(const PositionLog&) = delete;
  ~PositionLog() { close(); }

  // Opens `name` for appending when it exists (no header), else creates it
  // and writes the header. Returns false and fills `error` (path and the
  // system's reason) when it can be neither opened nor created.
  bool open(const std::string& name, std::string* error);
  bool isOpen() const { return file_ != nullptr; }
  void close();

  // Writes `text` as it stands (never used as a format) with one write at
  // the file's end, so lines of other writers never run into it. Returns
  // false and fills `error` when the bytes did not reach the disk; the file
  // stays open and everything before is kept. A write cut short is undone
  // only while the file still ends with exactly the part that got in.
  bool write(const std::string& text, std::string* error);

  // Flushes what is buffered (before another program reads the file).
  void flush();

  // Whether the name it was opened with still names the open file (false
  // once the file was removed or replaced: writes would go nowhere).
  bool stillInPlace() const;
  const std::string& name() const { return name_; }
  // Opens the same name again (a new file gets the header); when that
  // fails, returns false with `error` and the old file stays open.
  bool reopen(std::string* error);

 private:
  bool replaceWith(const std::string& name, std::string* error);
  static void undoShortWrite(int fd, off_t written);

  std::FILE* file_ = nullptr;
  std::string name_;  // as given
  std::string path_;  // absolute
};
