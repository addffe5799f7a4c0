#include "app/settings/settings_commands.h"

#include <chrono>
#include <string>

#include "app/settings/config_file.h"
#include "app/settings/settings_logic.h"
#include "app/base/commands.h"

namespace {

ConfigValues valuesOf(const MonitorSettings& s) {
  return ConfigValues{s.logInterval, s.localOffsetText, s.logFileName};
}

void takeValues(MonitorSettings& s, const ConfigValues& v) {
  s.logInterval = v.logInterval;
  s.localOffsetText = v.localOffsetText;
  s.logFileName = v.logFileName;
}

}  // namespace

bool storeConfiguration(const MonitorSettings& settings, CommandUi& ui) {
  std::string error;
  if (storeConfigFile(settings.configPath, valuesOf(settings), true, &error)) return true;
  ui.errorBox(kConfigStoreFailed);
  return false;
}

void storeLocalOffset(GpsInitData& init, int16_t minutes) {
  init.offset_hours = static_cast<int16_t>(minutes / 60);
  init.offset_minutes = static_cast<int16_t>(minutes % 60);
  init.offset_valid = 1;
}

SettingsCommands::SettingsCommands(MonitorSettings& settings, GpsInitData& init, CommandUi& ui, PcClock& clock,
                                   TimeQuery queryTime)
    : settings_(settings),
      init_(init),
      ui_(ui),
      clock_(clock),
      query_time_(std::move(queryTime)) {}

void SettingsCommands::loadConfiguration() {
  ConfigValues v;
  std::string notice;
  const ConfigStart loaded = loadOrKeepConfigFile(settings_.configPath, &v, &notice);
  if (loaded == ConfigStart::kLoaded) {
    takeValues(settings_, v);
    if (!notice.empty()) ui_.errorBox(notice);
    // An offset that does not parse is 0 for this run; its text is kept.
    int16_t minutes = 0;
    parseOffsetText(settings_.localOffsetText, &minutes);
    storeLocalOffset(init_, minutes);
    return;
  }
  // Missing or unreadable: replaced with the defaults. One that did not
  // parse was kept first, and the box says where and why.
  ui_.errorBox(loaded == ConfigStart::kKept ? notice : std::string(kConfigCreated));
  const ConfigValues defaults;
  takeValues(settings_, defaults);
  storeLocalOffset(init_, 0);
  std::string error;
  if (!storeConfigFile(settings_.configPath, defaults, false, &error)) ui_.errorBox(kConfigStoreFailed);
}

void SettingsCommands::logIntervalDialog() {
  const int16_t before = settings_.logInterval;
  std::string inputBuffer;
  bool refused = false;
  do {
    inputBuffer = std::to_string(settings_.logInterval);
    refused = false;
    if (ui_.runInputDialog(InputDialog::kLogInterval, inputBuffer) == cmOK) {
      int16_t seconds = 0;
      // Shown again with the interval that stands.
      refused = parseLogIntervalText(inputBuffer, &seconds) == IntervalText::kRefused;
      if (refused) {
        ui_.errorBox(kLogIntervalRefused);
      } else {
        settings_.logInterval = seconds;
      }
    }
    // A stop ends every dialog at once: asked again, a 0 would loop for
    // ever. The interval from before the dialog stands.
    if (settings_.logInterval == 0 && ui_.stopRequested()) settings_.logInterval = before;
  } while (settings_.logInterval == 0 || refused);
  storeConfiguration(settings_, ui_);
}

void SettingsCommands::localOffsetDialog() {
  std::string inputBuffer;
  OffsetParse offset{};
  for (;;) {
    inputBuffer = settings_.localOffsetText;
    // What stands when the dialog is cancelled: the current offset, which
    // is 0 when the text does not hold a valid one.
    const OffsetParse current = parseOffsetEntry(inputBuffer);
    offset = current.kind == OffsetText::Valid ? current : OffsetParse{OffsetText::Valid, 0, 0};
    if (ui_.runInputDialog(InputDialog::kLocalOffset, inputBuffer) != cmOK) break;
    const OffsetParse typed = parseOffsetEntry(inputBuffer);
    if (typed.kind == OffsetText::Valid) {
      offset = typed;
      break;
    }
    // Shown again with the offset that stands, which a refused entry leaves as it is.
    if (typed.kind == OffsetText::OutOfRange) ui_.errorBox(kLocalOffsetRefused);
  }
  settings_.localOffsetText = formatOffsetText(offset);
  storeLocalOffset(init_, offsetMinutes(offset));
  storeConfiguration(settings_, ui_);
}

void SettingsCommands::setClock() {
  // Asked first, so that the warning can say what the clock becomes.
  GpsTimeRecord gps{};
  // A negative time of week: the sensor does not know the time yet; one
  // past the week's end (or not a number) is no time either.
  if (query_time_(&gps) != 0 || !(gps.time_of_week >= 0.0f && gps.time_of_week < 604800.0f)) {
    ui_.errorBox(kNoDateTime);
    return;
  }
  const auto answered = std::chrono::steady_clock::now();
  // The answer left the sensor a frame's time on the line before it came.
  const double onLine = kTimeAnswerOnTheLine;
  if (ui_.warningBox(setClockWarning(utcClockFromGps(gps, onLine))) != cmOK) return;
  // The time the box stood open is added, so the clock is set to now.
  const std::chrono::duration<double> open = std::chrono::steady_clock::now() - answered;
  std::string error;
  if (!clock_.setUtc(utcClockFromGps(gps, onLine + open.count()), &error))
    ui_.errorBox(std::string(kSetClockFailed) + error);
}
