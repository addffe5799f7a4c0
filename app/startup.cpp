/*
 * Turns the command line into StartupOptions, then brings the GPS sensor up and takes it down
 * again. parseCommandLine runs first; SensorStartup keeps its options and the caller's init
 * record, which startSensor fills from the file and the command line and stopSensor captures back
 * and saves. Between the two, timerTickHandler sits on the timer vector and drives the library's
 * tick work, with previous_tick linking it to the handler it displaced. Once the library is open,
 * a step that fails goes through failStart, which releases the tick and the port. In windowed mode
 * the messages of the sequence are held back.
 */
#include "app/startup.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>

#include "drivers/comm.h"
#include "platform/console.h"
#include "platform/edition.h"
#include "platform/files.h"
#include "platform/pc.h"
#include "platform/pc_clock.h"
#include "sensor/convert.h"
#include "sensor/library.h"

namespace {

constexpr uint8_t kTimerVector = 0x08;

// ---- command line -------------------------------------------------------------

// Decimal with an optional sign, leading digits only, no digits 0; held to
// the 16-bit range.
int16_t parseNumber(const char* text) {
  bool negative = false;
  // The sign is consumed whether it is '+' or '-', so the digit loop starts behind it.
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    // Held at 32768, one above the positive limit, so that -32768 can still be reached; it also
    // keeps a long row of digits from overflowing. "99999" stops at 32768 and ends as 32767,
    // "-99999" as -32768.
    if (value > 32768) value = 32768;
  }
  if (negative) value = -value;
  if (value > 32767) value = 32767;
  return static_cast<int16_t>(value);
}

// Copies `text` into a fixed field; false (field unchanged) when it does not fit.
bool copyField(char* field, std::size_t size, const std::string& text) {
  // The terminator needs a byte too: a field of 10 takes at most 9 characters.
  if (text.size() >= size) return false;
  std::memcpy(field, text.c_str(), text.size() + 1);
  return true;
}

// The options that take a value, and what they do with it.
enum class Value { None, Number, Text };
// `apply` is null in the Text rows: parseCommandLine handles those by letter before it would call
// it. A new Text row needs its own branch there.
struct OptionRow {
  char letter;
  Value value;
  void (*apply)(StartupOptions& o, int16_t number);
};
// Letters are matched with their case: -C is the colour monitor and -c the port, -I the short
// initialization and -i the file.
constexpr OptionRow kOptions[] = {
    {'C', Value::None, [](StartupOptions& o, int16_t) { o.colorMonitor = true; }},
    {'H', Value::Number, [](StartupOptions& o, int16_t n) { o.offsetHours = n; o.offsetGiven = true; }},
    {'M', Value::Number, [](StartupOptions& o, int16_t n) { o.offsetMinutes = n; o.offsetGiven = true; }},
    {'I', Value::None, [](StartupOptions& o, int16_t) { o.fullInit = false; }},
    {'c', Value::Text, nullptr},  // a number, or a device path
    {'i', Value::Text, nullptr},
    {'t', Value::None, [](StartupOptions& o, int16_t) { o.windowed = false; }},
};

const OptionRow* findOption(char letter) {
  for (const OptionRow& row : kOptions) {
    if (row.letter == letter) return &row;
  }
  return nullptr;
}

// -c: a number keeps its meaning; a value with '/' names the port's device.
bool applyPort(StartupOptions& o, const char* value, std::FILE* out) {
  // The slash alone decides. "3" sets the port and drops a device named earlier; "/dev/ttyS0" sets
  // the device and leaves the port number, to which openPort then attaches it.
  if (std::strchr(value, '/') == nullptr) {
    o.commPort = parseNumber(value);
    o.commDevice[0] = '\0';
    return true;
  }
  if (!copyField(o.commDevice, sizeof o.commDevice, value)) {
    pc_fprintf(out, "Error: Device path for -c is too long (at most %zu characters): '%s'\n",
          sizeof o.commDevice - 1, value);
    return false;
  }
  return true;
}

// A name that is too long is refused rather than cut, since a cut name could point to another
// file.
bool applyInitPath(StartupOptions& o, const char* value, std::FILE* out) {
  if (!copyField(o.initFilePath, sizeof o.initFilePath, value)) {
    pc_fprintf(out,
          "Error: Initialization data file name is too long (%zu characters, at most %zu): "
          "'%s'\n",
          std::strlen(value), sizeof o.initFilePath - 1, value);
    return false;
  }
  return true;
}

// The default initialization data file: the program's directory + gpsinit.dat.
// Leaves the path empty and fills `why` when there is none that fits.
void setDefaultInitPath(StartupOptions& o, std::string* why) {
  const std::string dir = pc_program_dir(why);
  if (dir.empty()) return;
  const std::string path = dir + kInitFileName;
  if (!copyField(o.initFilePath, sizeof o.initFilePath, path)) {
    *why = "the default '" + path + "' is longer than " + std::to_string(sizeof o.initFilePath - 1) +
           " characters";
  }
}

void waitForTerminalKey() {
  if (!isatty(STDIN_FILENO)) return;  // no terminal: nobody to press a key
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  // Without ICANON a single key is delivered without Enter, and without ECHO it does not show. The
  // saved settings are put back after the read.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  unsigned char key = 0;
  // Only an interrupted read is tried again; end of input or another error ends the wait.
  while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

// ---- clock --------------------------------------------------------------------

// Days since 1970-01-01 of a Gregorian date.
long daysFromCivil(long y, unsigned m, unsigned d) {
  // Years are counted from March, so that a leap day falls at the end: January and February belong
  // to the year before.
  y -= m <= 2;
  // Rounds down for negative years too, which keeps `yoe` within 0 to 399.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year, 0 for 1 March. For 1970-01-01 the year is 1969, era 4, yoe 369
  // and doy 306; doe is then 135080, and 4 * 146097 + 135080 - 719468 gives 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

// Includes the date, so a difference of two readings stays right across midnight. Hundredths are
// dropped.
long wholeSeconds(const PcDateTime& t) {
  return daysFromCivil(t.year, t.month, t.day) * 86400L + t.hour * 3600L + t.minute * 60L + t.second;
}

// Looks at the clock and at `stop` about every 20 ms, so a stop request ends the wait early; the
// caller must check `stop` itself to tell the two apart.
void waitClockSeconds(int seconds, const std::atomic<bool>& stop) {
  const long start = wholeSeconds(pc_clock().now());
  while (!stop.load() && wholeSeconds(pc_clock().now()) - start < seconds) {
    const timespec pause{0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

// The handler that held the timer vector before ours; null until the first hook. It is atomic
// because the tick handler reads it as well.
std::atomic<pc_vector> previous_tick{nullptr};

}  // namespace

// ---- command line ---------------------------------------------------------------

void printUsage(const StartupConsole& console) {
  std::FILE* out = console.out;
  pc_fprintf(out, "\n");
  pc_fprintf(out, "help: program_name [-Hn] [-Mn] [-cn] [-C] [-ifilename]\n");
  pc_fprintf(out, "\t-H -> 'n' is the offset hours from UTC\n");
  pc_fprintf(out, "\t-M -> 'n' is the offset minutes from UTC\n");
  pc_fprintf(out, "\t-c -> 'n' is the comm port connected to the GPS, default 2\n");
  pc_fprintf(out, "\t-C -> assume color monitor, default is black and white\n");
  pc_fprintf(out, "\t-i -> 'filename' is the GPS initialization data file\n");
  pc_fprintf(out, "\t\t(default = '%s')\n", kInitFileName);
  pc_fprintf(out, "\n");
  if constexpr (!fd::kEdition106) {
    pc_fprintf(out, "\n...Please press any key to continue...");
    // The prompt has no line feed, so it could stay in the buffer while the program waits for the
    // key.
    std::fflush(out);
    (console.waitForKey ? console.waitForKey : waitForTerminalKey)();
  }
}

int parseCommandLine(int argc, char** argv, StartupOptions* options, const StartupConsole& console) {
  StartupOptions& o = *options;
  std::FILE* out = console.out;
  // Defaults go in before the arguments are read, so -i replaces the default path. Why there is no
  // default is kept in `no_default` and reported only if no -i supplies a name.
  o = StartupOptions{};
  std::string no_default;
  setDefaultInitPath(o, &no_default);

  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] == '?' || (arg[0] == '-' && arg[1] == '?')) {
      printUsage(console);
      return kExitUsage;
    }
    if (std::strcmp(arg, "--help") == 0) return kCommandLineHelp;
    if (std::strcmp(arg, "--version") == 0) return kCommandLineVersion;
    if (arg[0] != '-' || arg[1] == '\0') {
      pc_fprintf(out, "Warning: Argument '%s' ignored. \n", arg);
      continue;
    }
    const OptionRow* row = findOption(arg[1]);
    if (row == nullptr) {
      pc_fprintf(out, "Warning: Argument -%c ignored.\n", arg[1]);
      continue;
    }
    const char* value = nullptr;
    if (row->value != Value::None) {
      // "-c3" and "-c 3" mean the same. The separate form takes the next argument even when it
      // starts with '-', so "-H -5" works, and ++i keeps the loop from reading it as an option.
      if (arg[2] != '\0') {
        value = arg + 2;
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        pc_fprintf(out, "Warning: Argument -%c ignored, its value is missing.\n", arg[1]);
        continue;
      }
    }
    bool ok = true;
    if (row->letter == 'c') {
      ok = applyPort(o, value, out);
    } else if (row->letter == 'i') {
      ok = applyInitPath(o, value, out);
    } else {
      row->apply(o, value ? parseNumber(value) : 0);
    }
    if (!ok) return kExitUsage;
  }
  // Also reached by -i with an empty name, which overwrites a usable default; `no_default` is
  // empty then.
  if (o.initFilePath[0] == '\0') {
    pc_fprintf(out, "Error: No initialization data file: %s.\n\tName one with -i filename.\n",
          no_default.empty() ? "the name is empty" : no_default.c_str());
    return kExitUsage;
  }
  return 0;
}

// A number outside the range falls back to 1: 0 and 5 give 1, while 3 stays 3, or becomes 1 under
// kEdition106.
int sensorComPort(int16_t commPort) {
  if constexpr (fd::kEdition106) return commPort == 2 ? 2 : 1;
  return commPort >= 1 && commPort <= 4 ? commPort : 1;
}

// ---- timer tick -------------------------------------------------------------------

void hookTimerTick() {
  const pc_vector current = dos_get_vector(kTimerVector);
  // Hooking twice must not save our own handler as the previous one, or it would chain to itself
  // without end. The store comes before the vector is set, so the first tick already finds its
  // predecessor.
  if (current != timerTickHandler) previous_tick.store(current, std::memory_order_release);
  dos_set_vector(kTimerVector, timerTickHandler);
}

// Does nothing if the tick was never hooked, and may be repeated, as when stopSensor follows
// failStart. previous_tick stays set, so a tick still under way can chain.
void unhookTimerTick() {
  const pc_vector saved = previous_tick.load(std::memory_order_acquire);
  if (saved != nullptr) dos_set_vector(kTimerVector, saved);
}

// The displaced handler runs first on each tick, then the library's work.
void timerTickHandler() {
  const pc_vector previous = previous_tick.load(std::memory_order_acquire);
  if (previous != nullptr) pc_chain(previous);
  int_enable();
  gps_timer_tick();
}

// ---- PC clock ------------------------------------------------------------------------

void pcClockToGpsTime(GpsTimeRecord* time, const TimeOffset& offset) {
  const PcDateTime now = pc_clock().now();
  DateTimeRecord local{};
  local.year = now.year;
  local.month = now.month;
  local.day = now.day;
  local.time.hours = now.hour;
  local.time.minutes = now.minute;
  local.time.seconds = static_cast<float>(now.second + now.hundredths / 100.0);
  // Day of week, 0 = Sunday (1970-01-01 was a Thursday).
  const long days = daysFromCivil(now.year, now.month, now.day);
  // The 11 is 4 for Thursday plus 7, which keeps the sum positive for days before 1970: day 0
  // gives 4, and day -1 gives 10 % 7 = 3, a Wednesday.
  local.time.day = static_cast<uint8_t>(((days % 7) + 11) % 7);
  DateTimeRecord utc{};
  gps_local_to_utc(&utc, &local, &offset);
  *time = GpsTimeRecord{};
  gps_date_time_to_gps(time, &utc);
}

// ---- start-up and shutdown ---------------------------------------------------------

SensorStartup::SensorStartup(const StartupOptions& options, GpsInitData& init, StartupConsole console)
    : options_(options), init_(init), console_(console) {}

// Flushes each time, because progress texts such as "Please Wait..." end without a line feed.
void SensorStartup::say(const char* fmt, ...) const {
  if (options_.windowed) return;
  std::va_list args;
  va_start(args, fmt);
  pc_vfprintf(console_.out, fmt, args);
  va_end(args);
  std::fflush(console_.out);
}

// readInitFile and writeInitFile: init_file.cpp.

void SensorStartup::openPort() {
  // The device is set before the port is opened, so that the open can use it. A failure is only
  // recorded in port_error_ and reported; startSensor carries on to gps_wake.
  const int com = sensorComPort(options_.commPort);
  if (options_.commDevice[0] != '\0') pc_com_set_device(com, options_.commDevice);
  gps_comm_open(options_.commPort);
  const char* error = pc_com_open_error(com);
  port_error_ = error ? error : "";
  if (!port_error_.empty()) say("Error: The GPS sensor's port cannot be opened: %s\n", port_error_.c_str());
}

int16_t SensorStartup::initializeSensor() {
  const bool full = options_.fullInit;
  say(full ? "Initializing GPS Sensor, Please Wait..."
           : "Initializing GPS Sensor I/O options ONLY, Please Wait...");
  (console_.waitSeconds ? console_.waitSeconds : waitClockSeconds)(kInitSettleSeconds, stop_);
  say("...");
  // The wait returns early on a stop. `skipped_` keeps startSensor from reporting an error as
  // well, while the non-zero code still sends it through failStart.
  if (stop_.load()) {
    say("\nStopped: the GPS Sensor was not initialized.\n\n");
    skipped_ = true;
    return GPS_ERR_TIMEOUT;
  }
  GpsTimeRecord now{};
  const GpsTimeRecord* time = nullptr;
  // The PC clock holds local time, so a time is passed only when the offset to UTC is known, from
  // the file or from -H and -M.
  if (full && init_.offset_valid) {
    pcClockToGpsTime(&now, TimeOffset{init_.offset_hours, init_.offset_minutes});
    time = &now;
  }
  return gps_init_sensor(full ? &init_ : nullptr, time, kInitTimeoutTicks);
}

// Takes the tick away first, so that no new tick starts library work while the port closes, and
// hands `code` back for the caller to return.
int16_t SensorStartup::failStart(int16_t code) {
  unhookTimerTick();
  gps_sleep();
  gps_comm_close();
  return code;
}

int16_t SensorStartup::startSensor() {
  // Set before anything can fail, so stopSensor captures and saves the record after a failed start
  // too.
  started_ = true;
  gps_clear_init_flags(&init_);
  init_.offset_valid = 0;
  readInitFile();
  // Comes after the file is read, so the command line wins. Both halves are replaced: with -H
  // alone, the minutes come from the options and not from the file.
  if (options_.offsetGiven) {
    init_.offset_hours = options_.offsetHours;
    init_.offset_minutes = options_.offsetMinutes;
    init_.offset_valid = 1;
  }
  gps_sleep();
  int16_t status = gps_open();
  // Neither the port nor the tick has been touched yet, so there is nothing for failStart to undo.
  if (status != 0) {
    say("\nERROR: Initializing Library, Return Code = %d\n\n", status);
    return status;
  }
  openPort();
  hookTimerTick();
  status = gps_wake();
  if (status != 0) {
    say("ERROR: Waking GPS Sensor, Return Code = %d\n\n", status);
    return failStart(status);
  }
  // The summary is printed straight to console_.out, past the check in say(), so it needs its own.
  if (!options_.windowed) {
    gps_print_init_summary_to(console_.out, &init_);
    say("\n");
  }
  status = initializeSensor();
  if (status == 0) {
    say("Done!\n\n");
    return 0;
  }
  if (!skipped_) say("\nERROR: Initializing GPS, Return Code = %d\n\n", status);
  return failStart(status);
}

int16_t SensorStartup::stopSensor() {
  // The record is captured before the library sleeps and the port closes.
  if (started_) gps_capture_init_data(&init_);
  unhookTimerTick();
  gps_sleep();
  gps_comm_close();
  // Without a start the record was never filled from the file, so it must not replace what the
  // file holds.
  if (!started_) return 0;
  writeInitFile();
  if (!options_.windowed) {
    say("\n");
    gps_print_init_summary_to(console_.out, &init_);
    say("\n");
  }
  // A failed save does not change the result: writeInitFile reports it itself.
  return 0;
}
