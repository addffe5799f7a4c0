// The start-up and shutdown sequences around the one initialization data
// record (its file: init_file.cpp).
#include <cstdarg>

#include "app/startup/startup.h"
#include "app/startup/usage.h"
#include "drivers/comm.h"
#include "platform/host/console.h"
#include "platform/edition.h"
#include "platform/pc/pc.h"
#include "sensor/library.h"


// In edition 1.06 only 2 keeps its number, so 3 gives 1. In edition 1.08, 3 stays 3, and a value
// outside 1 to 4, such as 0 or 7, gives 1.
int sensorComPort(int16_t commPort) {
  if constexpr (fd::kEdition106) return commPort == 2 ? 2 : 1;
  return commPort >= 1 && commPort <= 4 ? commPort : 1;
}

SensorStartup::SensorStartup(const StartupOptions& options, GpsInitData& init, StartupConsole console)
    : options_(options), init_(init), console_(console), track_(versionText()) {}

void SensorStartup::say(const char* fmt, ...) const {
  if (options_.windowed) return;
  std::va_list args;
  va_start(args, fmt);
  pc_vfprintf(console_.out, fmt, args);
  va_end(args);
  // Flushed each time because some texts end without a newline just before a wait: "Please
  // Wait..." has to show before the settle seconds, not after them.
  std::fflush(console_.out);
}

void SensorStartup::sayError(const char* fmt, ...) const {
  if (options_.windowed) return;
  std::fflush(console_.out);
  std::va_list args;
  va_start(args, fmt);
  pc_vfprintf(console_.err, fmt, args);
  va_end(args);
  std::fflush(console_.err);
}

// readInitFile and writeInitFile: init_file.cpp.

void SensorStartup::openPort() {
  const int com = sensorComPort(options_.commPort);
  if (options_.commDevice[0] != '\0') pc_com_set_device(com, options_.commDevice);
  if (!options_.recordPath.empty())
    recording_notice_ = recording_.open(options_.recordPath, options_.recordSent);
  // Listen-only: nothing may reach the line, whatever asks to send.
  gps_comm_set_transmit(!options_.listenOnly);
  // True when at least one of the two files opened, so a run whose FILE.sent failed still records
  // what it receives. The failure waits in recording_notice_ for the next flushRecording.
  if (recording_.recording()) {
    recording_.openLine(options_.commPort);
  } else {
    gps_comm_open(options_.commPort);
  }
  // The results of both open calls are dropped: this text decides, and the callers test
  // port_error_ for being empty.
  const char* error = pc_com_open_error(com);
  port_error_ = error ? error : "";
  if (!port_error_.empty()) sayError("Error: The GPS sensor's port cannot be opened: %s\n", port_error_.c_str());
}

int16_t SensorStartup::initializeSensor() {
  const bool full = options_.fullInit;
  say(full ? "Initializing GPS Sensor, Please Wait..."
           : "Initializing GPS Sensor I/O options ONLY, Please Wait...");
  (console_.waitSeconds ? console_.waitSeconds : waitClockSeconds)(kInitSettleSeconds, stop_);
  say("...");
  // The code returned is nonzero so that startSensor takes everything down again; skipped_ keeps
  // it from printing an error for a stop that was asked for.
  if (stop_.load()) {
    say("\nStopped: the GPS Sensor was not initialized.\n\n");
    skipped_ = true;
    return GPS_ERR_TIMEOUT;
  }
  GpsTimeRecord now{};
  const GpsTimeRecord* time = nullptr;
  // A time goes with the data only where an offset was stored.
  if (full && init_.offset_valid) {
    pcClockToGpsTime(&now);
    time = &now;
  }
  return gps_init_sensor(full ? &init_ : nullptr, time, kInitTimeoutTicks);
}

// Undoes a start from any point after gps_open, the tick first, so that the hook no longer calls
// the library while it and the port go down. This may run before hookTimerTick ever did:
// unhookTimerTick does nothing while no vector is saved.
int16_t SensorStartup::failStart(int16_t code) {
  unhookTimerTick();
  gps_sleep();
  closePort();
  endRecording();
  return code;
}

std::string SensorStartup::flushRecording() {
  std::string message = std::move(recording_notice_);
  recording_notice_.clear();
  const std::string more = recording_.flush();
  if (!message.empty() && !more.empty()) message += "\n";
  return message + more;
}

void SensorStartup::requestStop() {
  // Set before the release, so that a listener woken by the semaphore finds the request already
  // there.
  stop_.store(true);
  wake_up_.release();
}

int16_t SensorStartup::startSensor() {
  if (options_.listenOnly) return startListening();
  started_ = true;
  gps_clear_init_flags(&init_);
  // If this is still 0 after the file and the options, initializeSensor sends no time.
  init_.offset_valid = 0;
  readInitFile();
  // Either option alone replaces both stored fields: with 5:30 in the file, -H-5 gives -5 hours
  // and 0 minutes.
  if (options_.offsetGiven) {
    init_.offset_hours = options_.offsetHours;
    init_.offset_minutes = options_.offsetMinutes;
    init_.offset_valid = 1;
  }
  gps_sleep();
  int16_t status = gps_open();
  if (status != 0) {
    sayError("\nERROR: Initializing Library, Return Code = %d\n\n", status);
    // No failStart here: the port, the tick hook and the recording are still untouched.
    return status;
  }
  openPort();
  // Said at once: initializing a sensor on no line would only time out.
  if (!port_error_.empty()) return failStart(GPS_ERR_PORT_OPEN);
  hookTimerTick();
  status = gps_wake();
  if (status != 0) {
    sayError("ERROR: Waking GPS Sensor, Return Code = %d\n\n", status);
    return failStart(status);
  }
  if (!options_.windowed) {
    gps_print_init_summary_to(console_.out, &init_);
    say("\n");
  }
  status = initializeSensor();
  if (status == 0) {
    say("Done!\n\n");
    return 0;
  }
  if (!skipped_) sayError("\nERROR: Initializing GPS, Return Code = %d\n\n", status);
  return failStart(status);
}

// The sensor is someone else's (another program drives it, its transmit
// wire is not connected, or it is a recording): the line is opened to hear
// it and nothing is sent. gps_wake only raises DTR, which is no byte, and
// lets the library take what arrives.
int16_t SensorStartup::startListening() {
  // started_ stays false on this path, so stopSensor captures nothing into the record.
  gps_sleep();
  const int16_t status = gps_open();
  if (status != 0) {
    sayError("\nERROR: Initializing Library, Return Code = %d\n\n", status);
    return status;
  }
  openPort();
  if (!port_error_.empty()) return failStart(GPS_ERR_PORT_OPEN);
  hookTimerTick();
  const int16_t woken = gps_wake();
  if (woken != 0) {
    sayError("ERROR: Waking GPS Sensor, Return Code = %d\n\n", woken);
    return failStart(woken);
  }
  say("Listening to the GPS Sensor: nothing is sent to it, the initialization data file is left "
      "alone.\n\n");
  return 0;
}

void SensorStartup::closePort() {
  gps_comm_close();
  gps_comm_set_transmit(true);  // the next session decides again
}

void SensorStartup::endRecording() {
  // Fetches the opening notice and earlier losses before stop adds its own message; "a" and "b"
  // become two lines.
  std::string message = flushRecording();
  const std::string last = recording_.stop();
  if (!message.empty() && !last.empty()) message += "\n";
  message += last;
  if (message.empty()) return;
  say("%s\n", message.c_str());
  tellLater(message);
}

int16_t SensorStartup::stopSensor() {
  // Captured first, while the library is awake and the tick still drives it.
  if (started_) gps_capture_init_data(&init_);
  unhookTimerTick();
  gps_sleep();
  closePort();
  endRecording();
  if (!started_ || options_.listenOnly) return 0;
  writeInitFile();
  if (!options_.windowed) {
    say("\n");
    gps_print_init_summary_to(console_.out, &init_);
    say("\n");
    if (!after_summary_.empty()) say("%s", after_summary_.c_str());
  }
  return 0;
}
