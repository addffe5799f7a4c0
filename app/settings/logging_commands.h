// The position log commands: Start/Stop logging with its file dialog, the
// once-per-second interval step, marking a point, and the log file's flush
// and close.
#pragma once

#include <string>

#include "app/settings/command_context.h"
#include "app/settings/position_log.h"
#include "app/settings/settings_commands.h"

inline constexpr const char* kMarkingDisabled =
    "Marking is disabled. Please enable logging before marking a point !!";
inline constexpr const char* kNoPositionForMark = "Position information not available for marking !!";

class LoggingCommands {
 public:
  LoggingCommands(MonitorSettings& settings, CommandUi& ui, CommandWindow& window);

  // Start/Stop logging: stops when logging is on, else asks for the file
  // (its first word; shown again until a file opens or Esc) and starts.
  // A name longer than 79 characters or with a control byte is refused with
  // a box. The configuration file is stored in either case of the dialog,
  // with the name that opened, else the one the settings had.
  void toggleLogging();
  // The once-per-second step, only while the log file is open: a line every
  // logInterval seconds once a position is known; "Location Logged " for
  // one second after each line is on disk.
  void loggingSecond();
  // Writes the current line at once, then the typed mark text exactly as
  // typed (nothing when cancelled) and the line end.
  void mark();
  // Before another program reads the file.
  void flush() { log_.flush(); }
  // Leaving the application.
  void close() { log_.close(); }

  bool logOpen() const { return log_.isOpen(); }

 private:
  // Writes `text`; a failure is shown, once until a write succeeds again.
  // A log file removed under us is started again by the same name (and
  // said so). Returns whether the text reached the disk.
  bool write(const std::string& text);
  bool openLog(const std::string& name);

  MonitorSettings& settings_;
  CommandUi& ui_;
  CommandWindow& window_;
  PositionLog log_;
  bool write_failing_ = false;
};
