// The settings commands: loading and storing the configuration file, the
// log interval and local time offset dialogs, and setting the PC clock from
// GPS time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/settings/command_context.h"
#include "platform/host/pc_clock.h"
#include "sensor/init_data.h"
#include "sensor/records.h"

// The application's settings (kept in the configuration file). The texts
// are the application's own: a dialog gets a copy and hands its text back,
// so nothing keeps pointing into a dialog's storage. The offset's value is
// held once, in the initialization data (see storeLocalOffset); the text is
// what the file keeps, also when it holds no valid offset.
struct MonitorSettings {
  std::string localOffsetText = "00:00";
  int16_t logInterval = 5;
  std::string logFileName = "FIXDESK.LOG";
  std::string configPath;    // program directory + "FIXDESK.CFG"
};

inline constexpr const char* kConfigStoreFailed = "\003Could not create FIXDESK.CFG !!!";
inline constexpr const char* kConfigCreated =
    "\003FIXDESK.CFG Does Not Exist !!!\n\n Creating New FIXDESK.CFG file";
inline constexpr const char* kLogIntervalRefused =
    "\003Log interval must be a whole number of seconds from 1 to 32767 !!";
inline constexpr const char* kLocalOffsetRefused = "\003Local time offset must be from -23:59 to 23:59 !!";
inline constexpr const char* kNoDateTime = "Date/Time information not available!\n";
// Followed by the system's reason.
inline constexpr const char* kSetClockFailed = "Error setting PC time/date\n";
// Seconds a GPS time answer (0x41, 10 data bytes framed) takes on the line
// at 9600 baud, 11 bits a byte: what it is old when it has arrived.
inline constexpr double kTimeAnswerOnTheLine = 14 * 11 / 9600.0;

// Writes the three settings to settings.configPath (replacing the file
// whole); on failure the "Could not create" box is shown and the values in
// memory stay in effect. Returns whether the file was written.
bool storeConfiguration(const MonitorSettings& settings, CommandUi& ui);

// Sets the local time offset for the run to `minutes` (negative west of
// UTC) where it is kept between runs, the initialization data, which the
// monitor reads: hours and minutes each truncated toward zero, so both
// carry the sign.
void storeLocalOffset(GpsInitData& init, int16_t minutes);

class SettingsCommands {
 public:
  // The blocking GPS time query: 0 and the record, or a library error code.
  using TimeQuery = std::function<int16_t(GpsTimeRecord*)>;

  SettingsCommands(MonitorSettings& settings, GpsInitData& init, CommandUi& ui, PcClock& clock,
                   TimeQuery queryTime);

  // Start-up: reads the file into the settings and stores its offset (0
  // when its text holds no valid one). A missing or unreadable file is replaced with the defaults
  // after a notice; one that does not parse is kept as FIXDESK.CFG.bad
  // first and the box says which line was refused and why; a refused field
  // is replaced alone and the reason shown.
  void loadConfiguration();
  // "LOG Interval": shown again while the interval is 0, and after a box
  // that refuses a number that is not a whole one from 1 to 32767.
  void logIntervalDialog();
  // "Local Time Offset": shown again until a valid h:mm or Esc; hours or
  // minutes out of range are refused with a box.
  void localOffsetDialog();
  // Sets the PC clock (which keeps UTC) from the sensor's GPS time, after a
  // warning that names the time; a refusal is shown with its reason.
  void setClock();

 private:
  MonitorSettings& settings_;
  GpsInitData& init_;
  CommandUi& ui_;
  PcClock& clock_;
  TimeQuery query_time_;
};
