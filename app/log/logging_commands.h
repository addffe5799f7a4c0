// The position log commands: Start/Stop logging with its file dialog, the
// once-per-second interval step, marking a point, and the log file's flush
// and close. The log owns whether logging is on, the line's making from the
// monitor's latest fix (a read-only view of the model) and the "Location
// Logged " notice in the window.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "app/log/position_log.h"
#include "app/monitor/fix_view.h"
#include "app/monitor/monitor_screen.h"
#include "app/settings/command_context.h"
#include "app/settings/settings_commands.h"

inline constexpr const char* kMarkingDisabled =
    "Marking is disabled. Please enable logging before marking a point !!";
inline constexpr const char* kNoPositionForMark = "Position information not available for marking !!";

class LoggingCommands {
 public:
  LoggingCommands(MonitorSettings& settings, CommandUi& ui);

  // The monitor window, once it is made: its latest fix and its screen.
  // Until then (and when it could not be made) there is no line to log
  // and no notice to show.
  void showOn(const monitor::FixView& fixes, monitor::MonitorOutput& screen);
  // Whether logging is on (the window shows "Logging Enabled ").
  bool logging() const { return logging_; }

  // Start/Stop logging: stops when logging is on, else asks for the file
  // (its first word; shown again until a file opens or Esc) and starts.
  // A name longer than 79 characters or with a control byte is refused with
  // a box. The configuration file is stored in either case of the dialog,
  // with the name that opened, else the one the settings had.
  void toggleLogging();
  using Clock = std::chrono::steady_clock;

  // The once-per-second step, only while the log file is open: a line is due
  // every logInterval seconds; "Location Logged " for one second after each
  // line is on disk. The fixes come at their own pace, so a due line is
  // written from a fix not logged before, and waits for one until the next
  // line is due: never the same fix twice, and a fix that comes late (the
  // due one was lost) still gets its line. Once lines follow each other, a
  // line is for the fix as many seconds of fix after the last one as steps
  // passed (interval 1: every fix), taken as soon as it is there; the first
  // one, and the first after a line that found no fix, is the fix nearest
  // the step (one that came at most half a second before it, or the next).
  void loggingSecond(Clock::time_point now);
  // On every idle call, after the window took its news: notes when a new fix
  // came, and writes the due line when the fix it waits for is there.
  void everyCall(Clock::time_point now);
  // Takes the current line, asks for the mark text and writes the line with
  // the text exactly as typed (nothing when cancelled) and its line end.
  // Logging stays on meanwhile: the interval lines go on, each whole.
  void mark();
  // Before another program reads the file.
  void flush() { log_.flush(); }
  // Leaving the application.
  void close() { log_.close(); }

  bool logOpen() const { return log_.isOpen(); }
  // Seconds until the next line is due, while the log file is open.
  int16_t countdown() const { return countdown_; }

 private:
  // Writes `text`; a failure is shown, once until a write succeeds again.
  // A log file removed under us is started again by the same name (and
  // said so). Returns whether the text reached the disk.
  bool write(const std::string& text);
  bool openLog(const std::string& name);
  // The window's latest position, or null (none yet, or no window).
  const PositionDisplayRecord* latest() const;
  // The latest position's time of fix (seconds into the GPS week), which
  // tells one fix from the next; false before the first position.
  bool fixTime(float* seconds) const;
  // The line of the latest position (without its line end), or false when
  // none has been read yet or none new for a while (the sensor went quiet:
  // the old one is not logged again).
  bool formatLogLine(std::string* line) const;
  void notice(std::string text);
  void noteFix(Clock::time_point now);
  // Whether the fix with time of fix `fix` is the one the due line is for.
  bool fitsDueLine(float fix) const;
  void writeDueLine();

  MonitorSettings& settings_;
  CommandUi& ui_;
  const monitor::FixView* fixes_ = nullptr;
  monitor::MonitorOutput* screen_ = nullptr;
  bool logging_ = false;  // off at start-up
  PositionLog log_;
  bool write_failing_ = false;
  int16_t counted_interval_ = 0;  // the interval the countdown runs for
  int16_t countdown_ = 0;         // seconds until the next line

  std::optional<float> seen_fix_;  // the time of fix seen last
  Clock::time_point seen_at_{};    // when it was first seen
  bool line_due_ = false;          // a due line waits for its fix until the next is due
  Clock::time_point due_at_{};     // the step it became due at
  int16_t due_steps_ = 0;          // steps from the last line's to that one
  std::optional<float> logged_fix_;  // the fix of the last interval line
  double schedule_fix_ = 0;        // the fix the last line was due for
  bool on_schedule_ = false;       // the next line follows that one
  int16_t steps_since_line_ = 0;   // steps since the one the last line was for
};
