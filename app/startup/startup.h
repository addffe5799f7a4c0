// The program's start: the command line, and the two sequences every run
// goes through (start the sensor with the stored initialization data, stop it
// and store that data again), plus the timer tick hook that drives the
// library.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <semaphore>
#include <string>

#include "app/startup/recorder.h"
#include "app/track/gpx_track.h"

#include "platform/pc/line.h"
#include "sensor/init_data.h"
#include "sensor/records.h"

inline constexpr std::size_t kInitFilePathSize = 80;  // terminator included
inline constexpr const char* kInitFileName = "gpsinit.dat";
inline constexpr int16_t kDefaultCommPort = 2;
inline constexpr int16_t kInitTimeoutTicks = 90;  // per waiting step, about 5 s
inline constexpr int kInitSettleSeconds = 3;      // before the sensor initialization

// Exit codes of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitHelp = 1;  // the short help (-?) was shown
// The start-up failed (not when stopped), or the run has no file it can use.
inline constexpr int kExitNoStart = 1;
// Bad usage: a malformed argument that has no warning of its own (an
// option's missing value, a value that does not fit).
inline constexpr int kExitUsage = 2;
// parseCommandLine's answers to --help and --version (app/usage.h prints
// them); the program then ends with kExitOk.
inline constexpr int kCommandLineHelp = 10;
inline constexpr int kCommandLineVersion = 11;

struct StartupOptions {
  int16_t commPort = kDefaultCommPort;     // -c n, 1..4
  char initFilePath[kInitFilePathSize] = {};  // -i file; default: program dir + gpsinit.dat
  bool windowed = true;                    // -t clears it; also the console-quiet switch
  int16_t offsetHours = 0;                 // -H n, -23..23
  int16_t offsetMinutes = 0;               // -M n, -59..59
  bool offsetGiven = false;                // -H or -M seen
  bool fullInit = true;                    // -I clears it
  bool colorMonitor = false;               // -C
  // -c with a value holding '/': the device the sensor's port is wired to.
  char commDevice[PC_DEVICE_PATH_MAX] = {};
  // --listen: the line is opened and nothing at all is sent; no sensor
  // initialization, and the initialization data file is left alone.
  bool listenOnly = false;
  std::string recordPath;   // --record FILE: every received byte appended to FILE
  bool recordSent = false;  // --record-both: also what was sent, to FILE.sent
  std::string gpxPath;      // --gpx FILE: the live GPX track
  std::string serveAddress;  // --serve [ADDR:]PORT: fixes served to clients ("" none)
  int16_t shmUnit = -1;      // --shm UNIT 0..3: the time for the time daemons (-1 none)
  std::string relayAddress;  // --relay [ADDR:]PORT: received bytes copied to TCP clients
};

// Where the start-up texts go and how it waits; tests put their own in.
struct StartupConsole {
  std::FILE* out = stdout;  // the help text and the text mode's report
  // The command line's warnings and errors, and the start-up's errors.
  std::FILE* err = stderr;
  // Reads one key without echo (printUsage).
  void (*waitForKey)() = nullptr;  // null: from the terminal, when stdin is one
  // Waits as waitClockSeconds does.
  void (*waitSeconds)(int seconds, const std::atomic<bool>& stop) = nullptr;  // null: waitClockSeconds
};

// Fills `options` from the command line (defaults first, later options
// override earlier ones; a number out of its range is warned about and
// ignored). Returns 0 to go on, or the exit code when the run ends here:
// kExitHelp when the help text was shown; kExitUsage for bad usage (a
// message says why: an option's value missing, an -i value of 80
// characters or more, --record or --gpx without a file, --record-both
// without --record); kExitNoStart when there is no usable default file
// path; kCommandLineHelp or kCommandLineVersion at --help or --version (the
// scan stops there). After anything but 0 `options` holds what was read so
// far.
int parseCommandLine(int argc, char** argv, StartupOptions* options,
                     const StartupConsole& console = {});

// The help text, then one key (edition 1.08 only).
void printUsage(const StartupConsole& console = {});

// The COM port (1..4) that gps_comm_open opens for `commPort`.
int sensorComPort(int16_t commPort);

// The start-up and shutdown sequences over the one initialization data
// record. Console messages only when options.windowed is false.
class SensorStartup {
 public:
  SensorStartup(const StartupOptions& options, GpsInitData& init, StartupConsole console = {});

  // Reads the initialization data file, opens the library and the port,
  // hooks the timer tick, wakes and initializes the sensor. Returns 0, or the
  // library's error code of the step that failed (everything it opened is
  // closed again); GPS_ERR_PORT_OPEN as soon as the port's device does not
  // open (portOpenError says why). Listen-only: opens the library and the port with the
  // transmit side off, hooks the tick and raises DTR (a line state: no byte
  // goes out), and that is all; the file is not read.
  int16_t startSensor();
  // Captures position and time, unhooks the tick, closes the library and the
  // port, writes the initialization data file. Always 0. Writes nothing when
  // startSensor never ran (the record would hold nothing read from the file)
  // and nothing in listen-only runs. Ends the recording.
  int16_t stopSensor();

  // Writes out what the recording holds (the foreground, once a second).
  // Returns "" or a message to show once (a write failed, bytes were lost,
  // a file could not be opened at the start).
  std::string flushRecording();
  // Sets the stop request and wakes a text-mode listener.
  void requestStop();
  // Released by requestStop and by the news a text-mode listener waits for.
  std::counting_semaphore<>& wakeUp() { return wake_up_; }

  // Set (by the stop-signal thread, say) to cut the start-up short: the
  // settle wait ends and the sensor initialization is skipped. The windowed
  // application ends its run when it sees it set.
  std::atomic<bool>& stopRequest() { return stop_; }
  // The live GPX track; open only with --gpx.
  track::GpxTrack& track() { return track_; }
  // "path: reason" when the sensor's port device could not be opened, else "".
  const std::string& portOpenError() const { return port_error_; }
  // What became of the initialization data file, for the windowed mode to
  // tell once the screen is restored (text mode prints it at once): lines
  // such as "<path>: not a regular file" or the name a file of the wrong
  // size is kept under; "" when there is nothing to tell.
  const std::string& fileNotes() const { return file_notes_; }

 private:
  void say(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
  // As say, to the console's error stream (what was said before comes first).
  void sayError(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
  void readInitFile();
  bool keepWrongSizedFile();  // false: it could not be kept, so it must not be replaced
  void writeInitFile();
  void tellLater(const std::string& line);  // windowed mode only
  void openPort();
  int16_t initializeSensor();
  int16_t failStart(int16_t code);
  int16_t startListening();
  void closePort();
  void endRecording();

  const StartupOptions& options_;
  GpsInitData& init_;
  StartupConsole console_;
  std::atomic<bool> stop_{false};
  bool started_ = false;
  bool skipped_ = false;  // the sensor initialization was cut short
  std::string port_error_;
  std::string file_notes_;
  std::string after_summary_;  // text mode: printed after the closing summary
  SessionRecording recording_;
  track::GpxTrack track_;
  std::string recording_notice_;  // what to tell at the next flush
  std::counting_semaphore<> wake_up_{0};
};

// Text mode with --listen, after startSensor: one report line for each
// position the sensor sends until a stop is requested; the recording is
// written out at least once a second. Returns kExitOk.
// With `loop` (its fd not -1) it also waits on that descriptor and runs
// its calls (PcLoopHook).
int runListenReport(SensorStartup& startup, const StartupOptions& options,
                    std::FILE* out = stdout, const PcLoopHook& loop = {});

// The timer interrupt 8 hook. hookTimerTick saves the current vector and
// installs timerTickHandler (a second call keeps the first saved vector);
// unhookTimerTick puts the saved vector back when one was saved (and keeps
// it saved). timerTickHandler: the previous handler first (it acknowledges
// the interrupt controller), then interrupts enabled, then gps_timer_tick.
void hookTimerTick();
void unhookTimerTick();
void timerTickHandler();

// The PC's clock, which keeps UTC, as GPS week and time of week (the UTC
// offset field is set to 0). The local time offset plays no part.
void pcClockToGpsTime(GpsTimeRecord* time);

// Waits until the PC clock, in whole seconds, has advanced by `seconds`, or
// until `stop` is set.
void waitClockSeconds(int seconds, const std::atomic<bool>& stop);
