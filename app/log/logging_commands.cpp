#include "app/log/logging_commands.h"

#include <cmath>
#include <limits>
#include <utility>

#include "app/settings/config_file.h"
#include "app/settings/settings_commands.h"
#include "app/base/commands.h"
#include "platform/host/console.h"

namespace {

constexpr const char* kLogWriteFailed = "\003Log file write failed !!\n\n";
constexpr const char* kLogRemoved = "\003Log file was removed !!\n\n Started a new ";
constexpr const char* kLogOpenFailed = "\003Could not open log file !!\n\n";
constexpr const char* kLogNameTooLong = "\003Log file name is longer than 79 characters !!";
constexpr const char* kLogNameControl = "\003Log file name has a control character !!";

// A fix within this of the step is the one nearest it.
constexpr auto kNearStep = std::chrono::milliseconds(500);
constexpr double kWeekSeconds = 604800.0;

// The first word of `text` (leading blanks skipped), or "".
std::string firstWord(const std::string& text) {
  const std::size_t from = text.find_first_not_of(" \t");
  if (from == std::string::npos) return {};
  return text.substr(from, text.find_first_of(" \t", from) - from);
}

}  // namespace

LoggingCommands::LoggingCommands(MonitorSettings& settings, CommandUi& ui) : settings_(settings), ui_(ui) {}

void LoggingCommands::showOn(const monitor::FixView& fixes, monitor::MonitorOutput& screen) {
  fixes_ = &fixes;
  screen_ = &screen;
}

const PositionDisplayRecord* LoggingCommands::latest() const {
  return fixes_ != nullptr ? fixes_->position() : nullptr;
}

bool LoggingCommands::fixTime(float* seconds) const {
  const PositionDisplayRecord* position = latest();
  if (position == nullptr) return false;
  *seconds = position->position.time_of_fix;
  return true;
}

bool LoggingCommands::formatLogLine(std::string* line) const {
  const PositionDisplayRecord* position = latest();
  if (position == nullptr || fixes_->positionStale()) return false;
  *line = formatLogFields(logFixOf(*position, fixes_->lastCourseSpeed()));
  return true;
}

// At the window's place of the notice, 16 cells.
void LoggingCommands::notice(std::string text) {
  if (screen_ != nullptr) screen_->write({monitor::kLoggedNoticeAt, std::move(text), monitor::Role::kNormal});
}

bool LoggingCommands::openLog(const std::string& name) {
  std::string error;
  if (log_.open(name, &error)) {
    write_failing_ = false;
    line_due_ = false;
    on_schedule_ = false;
    return true;
  }
  ui_.errorBox(kLogOpenFailed + pc_from_console(error));
  return false;
}

void LoggingCommands::toggleLogging() {
  if (logging_) {
    logging_ = false;
    log_.close();
    return;
  }
  log_.close();
  // The settings keep the last good name until another one opens: a name
  // that failed is never stored. After a failure the line starts empty.
  std::string shown = settings_.logFileName;
  for (;;) {
    std::string inputBuffer = shown;
    if (ui_.runLocaleDialog(InputDialog::kLogFile, inputBuffer) != cmOK) break;
    const std::string name = firstWord(inputBuffer);
    if (name.empty()) continue;
    if (name.size() > kLogFileNameMax) {
      ui_.errorBox(kLogNameTooLong);
      continue;
    }
    if (hasControlByte(name)) {
      ui_.errorBox(kLogNameControl);
      continue;
    }
    if (openLog(name)) {
      settings_.logFileName = name;
      break;
    }
    shown.clear();
  }
  storeConfiguration(settings_, ui_);
  logging_ = log_.isOpen();
}

void LoggingCommands::loggingSecond(Clock::time_point now) {
  if (!log_.isOpen()) return;
  noteFix(now);
  if (steps_since_line_ < std::numeric_limits<int16_t>::max()) ++steps_since_line_;
  int16_t& countdown = countdown_;
  // A new interval counts from the next second, whatever was left of the
  // old one (also from before logging was stopped), and from the fix then.
  if (settings_.logInterval != counted_interval_) {
    counted_interval_ = settings_.logInterval;
    countdown = settings_.logInterval;
    on_schedule_ = false;
  }
  if (countdown == settings_.logInterval) notice(monitor::blanks(monitor::kLoggedNoticeWidth));
  // An interval of 0 or less never logs; a countdown left over from one
  // starts afresh once a positive interval is set.
  if (countdown <= 0) {
    if (settings_.logInterval <= 0) return;
    countdown = settings_.logInterval;
  }
  if (--countdown != 0) return;
  countdown = settings_.logInterval;
  // Before the first position there is nothing to wait for.
  float fix = 0;
  if (!logging_ || !fixTime(&fix)) return;
  // The last due line never found a fix: the count of seconds is lost.
  if (line_due_) on_schedule_ = false;
  line_due_ = true;
  due_at_ = now;
  due_steps_ = steps_since_line_;
  writeDueLine();
}

void LoggingCommands::everyCall(Clock::time_point now) {
  noteFix(now);  // also while no log is open: the first due line asks when its fix came
  if (line_due_ && log_.isOpen()) writeDueLine();
}

void LoggingCommands::noteFix(Clock::time_point now) {
  float fix = 0;
  if (!fixTime(&fix) || seen_fix_ == fix) return;
  seen_fix_ = fix;
  seen_at_ = now;
}

namespace {

// `seconds` of fix from `from` to `to`, across the week's end either way.
double fixSecondsApart(double from, double to) {
  double ahead = to - from;
  if (ahead < -kWeekSeconds / 2) ahead += kWeekSeconds;
  if (ahead > kWeekSeconds / 2) ahead -= kWeekSeconds;
  return ahead;
}

}  // namespace

bool LoggingCommands::fitsDueLine(float fix) const {
  if (logged_fix_ && std::fabs(fixSecondsApart(*logged_fix_, fix)) < 0.5) return false;  // logged already
  if (logged_fix_ && on_schedule_) {
    // Back in time (the sensor started again): a fix of its own. Else the
    // one the count of steps asks for, or a later one when that was lost.
    const double ahead = fixSecondsApart(schedule_fix_, fix);
    return ahead < 0 || ahead > due_steps_ - 0.5;
  }
  return seen_at_ + kNearStep >= due_at_;
}

void LoggingCommands::writeDueLine() {
  float fix = 0;
  std::string line;
  if (!logging_ || !fixTime(&fix) || !fitsDueLine(fix) || !formatLogLine(&line)) return;
  line_due_ = false;
  // The count goes on from the fix the line was due for: one that took the
  // place of a lost fix (a second or two later) leaves the lines after it
  // on their seconds of fix.
  const double ahead = fixSecondsApart(schedule_fix_, fix);
  const bool stands_in = logged_fix_ && on_schedule_ && ahead > due_steps_ + 0.5 && ahead < steps_since_line_ + 1.5;
  schedule_fix_ = stands_in ? std::fmod(schedule_fix_ + due_steps_, kWeekSeconds) : fix;
  steps_since_line_ = static_cast<int16_t>(steps_since_line_ - due_steps_);
  on_schedule_ = true;
  logged_fix_ = fix;
  // A line that failed is not tried again: the next one keeps its place.
  if (write(line + "\n")) notice(monitor::kLocationLogged);
}

void LoggingCommands::mark() {
  if (!logging_ || !log_.isOpen()) {
    ui_.errorBox(kMarkingDisabled);
    return;
  }
  // The position when the mark was asked for. The interval lines go on
  // while the dialog is open; the marked line goes out whole, in one write,
  // when it closes, so it is never split by them or by another writer.
  std::string line;
  if (!formatLogLine(&line)) {
    ui_.errorBox(kNoPositionForMark);
    return;
  }
  std::string markText;
  if (ui_.runLocaleDialog(InputDialog::kMark, markText) == cmOK) line += logMarkField(markText);
  write(line + "\n");
}

bool LoggingCommands::write(const std::string& text) {
  std::string error;
  bool ok = true;
  if (!log_.stillInPlace()) {
    // Removed or replaced (moved away, say): a new file by the same name.
    ok = log_.reopen(&error);
    if (ok) ui_.laterErrorBox(kLogRemoved + pc_from_console(log_.name()));
  }
  if (ok) ok = log_.write(text, &error);
  if (ok) {
    write_failing_ = false;
    return true;
  }
  if (!write_failing_) ui_.laterErrorBox(kLogWriteFailed + pc_from_console(error));
  write_failing_ = true;
  return false;
}
