// The command line: the options, the short help and the long options.
#include "app/startup/startup.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/startup/usage.h"
#include "platform/host/console.h"
#include "platform/edition.h"
#include "platform/host/files.h"
#include "platform/pc/line_net.h"

namespace {

// A whole decimal number with an optional sign and nothing else, held to
// the 16-bit range (beyond it, the ranges below refuse it). False for
// anything else ("", "-", "5x", "1.5"): such a value is no number, and the
// value before it stands.
bool parseNumber(const char* text, int16_t* number) {
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  if (*text == '\0') return false;
  long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > 32768) value = 32768;
  }
  if (*text != '\0') return false;
  if (negative) value = -value;
  if (value > 32767) value = 32767;
  *number = static_cast<int16_t>(value);
  return true;
}

// Copies `text` into a fixed field; false (field unchanged) when it does not fit.
bool copyField(char* field, std::size_t size, const std::string& text) {
  if (text.size() >= size) return false;
  std::memcpy(field, text.c_str(), text.size() + 1);
  return true;
}

// An offset goes at most to 23:59 either way, as the offset dialog takes it;
// the minutes may carry their own sign (-H-5 -M-30 is 5:30 behind UTC).
constexpr int16_t kOffsetHoursMax = 23;
constexpr int16_t kOffsetMinutesMax = 59;
// The ports the sensor can be on: COM1 to COM4.
constexpr int16_t kCommPortMax = 4;

// -H and -M: false (nothing changed) when `n` is beyond `most` either way.
bool setOffset(StartupOptions& o, int16_t* field, int16_t n, int16_t most) {
  if (n < -most || n > most) return false;
  *field = n;
  o.offsetGiven = true;
  return true;
}

// The options, and what they do with their value; false: the value is out
// of range and the option is ignored.
enum class Value { None, Number, Text };
struct OptionRow {
  char letter;
  Value value;
  bool (*apply)(StartupOptions& o, int16_t number);
};
constexpr OptionRow kOptions[] = {
    {'C', Value::None, [](StartupOptions& o, int16_t) { o.colorMonitor = true; return true; }},
    {'H', Value::Number,
     [](StartupOptions& o, int16_t n) { return setOffset(o, &o.offsetHours, n, kOffsetHoursMax); }},
    {'M', Value::Number,
     [](StartupOptions& o, int16_t n) { return setOffset(o, &o.offsetMinutes, n, kOffsetMinutesMax); }},
    {'I', Value::None, [](StartupOptions& o, int16_t) { o.fullInit = false; return true; }},
    {'c', Value::Text, nullptr},  // a number, or a device path
    {'i', Value::Text, nullptr},
    {'t', Value::None, [](StartupOptions& o, int16_t) { o.windowed = false; return true; }},
};

const OptionRow* findOption(char letter) {
  for (const OptionRow& row : kOptions) {
    if (row.letter == letter) return &row;
  }
  return nullptr;
}

enum class Applied { kTaken, kIgnored, kCannotRun };

// -c: a number keeps its meaning (a port the driver has, else ignored); a
// value with '/' names the port's device.
Applied applyPort(StartupOptions& o, const char* value, std::FILE* out) {
  if (std::strchr(value, '/') == nullptr) {
    int16_t port = 0;
    if (!parseNumber(value, &port) || port < 1 || port > kCommPortMax) return Applied::kIgnored;
    o.commPort = port;
    o.commDevice[0] = '\0';
    return Applied::kTaken;
  }
  if (!copyField(o.commDevice, sizeof o.commDevice, value)) {
    pc_fprintf(out, "Error: Device path for -c is too long (at most %zu characters): '%s'\n",
          sizeof o.commDevice - 1, value);
    return Applied::kCannotRun;
  }
  // A daemon's raw watch is heard only: the sensor belongs to the daemon.
  if (pc_is_listen_only_path(value)) o.listenOnly = true;
  return Applied::kTaken;
}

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

// A long option's value: "--name=VALUE" or the next argument (`*i` moves
// past it); null when `arg` is not the option, "" when its value is missing.
const char* longValue(const char* name, int argc, char** argv, int* i) {
  const char* arg = argv[*i];
  const std::size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0 || (arg[n] != '\0' && arg[n] != '=')) return nullptr;
  if (arg[n] == '=') return arg + n + 1;
  return *i + 1 < argc ? argv[++*i] : "";
}

// The long options of a run: --listen, --record FILE (or --record=FILE),
// --record-both, --gpx FILE, --serve [ADDR:]PORT, --shm UNIT and --relay
// [ADDR:]PORT. Returns false (the command line cannot be run) when a value
// is missing or unusable; `*i` moves past a value taken from the next
// argument.
bool applyLongOption(StartupOptions& o, int argc, char** argv, int* i, bool* taken, std::FILE* out) {
  const char* arg = argv[*i];
  *taken = true;
  if (std::strcmp(arg, "--listen") == 0) {
    o.listenOnly = true;
  } else if (std::strcmp(arg, "--record-both") == 0) {
    o.recordSent = true;
  } else if (const char* unit = longValue("--shm", argc, argv, i)) {
    if (unit[0] < '0' || unit[0] > '3' || unit[1] != '\0') {
      pc_fprintf(out, "Error: --shm needs a unit from 0 to 3: --shm UNIT\n");
      return false;
    }
    o.shmUnit = static_cast<int16_t>(unit[0] - '0');
  } else if (const char* serve = longValue("--serve", argc, argv, i)) {
    if (*serve == '\0') {
      pc_fprintf(out, "Error: --serve needs a port: --serve [ADDRESS:]PORT\n");
      return false;
    }
    o.serveAddress = serve;
  } else if (const char* record = longValue("--record", argc, argv, i)) {
    if (*record == '\0') {
      pc_fprintf(out, "Error: --record needs a file name: --record FILE\n");
      return false;
    }
    o.recordPath = record;
  } else if (const char* gpx = longValue("--gpx", argc, argv, i)) {
    if (*gpx == '\0') {
      pc_fprintf(out, "Error: --gpx needs a file name: --gpx FILE\n");
      return false;
    }
    o.gpxPath = gpx;
  } else if (const char* relay = longValue("--relay", argc, argv, i)) {
    if (*relay == '\0') {
      pc_fprintf(out, "Error: --relay needs a port: --relay [ADDR:]PORT\n");
      return false;
    }
    o.relayAddress = relay;
  } else {
    *taken = false;
  }
  return true;
}

void waitForTerminalKey() {
  if (!isatty(STDIN_FILENO)) return;  // no terminal: nobody to press a key
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  unsigned char key = 0;
  while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

}  // namespace

void printUsage(const StartupConsole& console) {
  std::FILE* out = console.out;
  pc_fprintf(out, "\n");
  pc_fprintf(out, "help: %s [-Hn] [-Mn] [-cn] [-C] [-ifilename]\n", programName());
  pc_fprintf(out, "\t-H -> 'n' is the offset hours from UTC\n");
  pc_fprintf(out, "\t-M -> 'n' is the offset minutes from UTC\n");
  pc_fprintf(out, "\t-c -> 'n' is the comm port connected to the GPS, default 2\n");
  pc_fprintf(out, "\t-C -> assume color monitor, default is black and white\n");
  pc_fprintf(out, "\t-i -> 'filename' is the GPS initialization data file\n");
  pc_fprintf(out, "\t\t(default = '%s')\n", kInitFileName);
  pc_fprintf(out, "\n");
  if constexpr (!fd::kEdition106) {
    pc_fprintf(out, "\n...Please press any key to continue...");
    std::fflush(out);
    (console.waitForKey ? console.waitForKey : waitForTerminalKey)();
  }
}

int parseCommandLine(int argc, char** argv, StartupOptions* options, const StartupConsole& console) {
  StartupOptions& o = *options;
  std::FILE* out = console.err;
  o = StartupOptions{};
  std::string no_default;
  setDefaultInitPath(o, &no_default);

  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] == '?' || (arg[0] == '-' && arg[1] == '?')) {
      printUsage(console);
      return kExitHelp;
    }
    if (std::strcmp(arg, "--help") == 0) return kCommandLineHelp;
    if (std::strcmp(arg, "--version") == 0) return kCommandLineVersion;
    bool taken = false;
    if (!applyLongOption(o, argc, argv, &i, &taken, out)) return kExitUsage;
    if (taken) continue;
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
      if (arg[2] != '\0') {
        value = arg + 2;
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        pc_fprintf(out, "Error: -%c needs a value: -%c%s\n", arg[1], arg[1],
                   row->letter == 'i' ? " filename" : row->letter == 'c' ? " n (or a device path)" : " n");
        return kExitUsage;
      }
    }
    Applied applied = Applied::kTaken;
    if (row->letter == 'c') {
      applied = applyPort(o, value, out);
    } else if (row->letter == 'i') {
      applied = applyInitPath(o, value, out) ? Applied::kTaken : Applied::kCannotRun;
    } else if (int16_t number = 0; value != nullptr && !parseNumber(value, &number)) {
      applied = Applied::kIgnored;
    } else if (!row->apply(o, number)) {
      applied = Applied::kIgnored;
    }
    if (applied == Applied::kCannotRun) return kExitUsage;
    if (applied == Applied::kIgnored) {
      // As typed, so the value that was refused can be seen.
      const std::string typed = value == arg + 2 ? std::string(arg) : std::string(arg) + " " + value;
      pc_fprintf(out, "Warning: Argument '%s' ignored. \n", typed.c_str());
    }
  }
  if (o.recordSent && o.recordPath.empty()) {
    pc_fprintf(out, "Error: --record-both needs --record FILE (what was sent goes to FILE.sent).\n");
    return kExitUsage;
  }
  // A listen-only run leaves the file alone: it needs none.
  if (o.initFilePath[0] == '\0' && !o.listenOnly) {
    pc_fprintf(out, "Error: No initialization data file: %s.\n\tName one with -i filename.\n",
          no_default.empty() ? "the name is empty" : no_default.c_str());
    return kExitNoStart;
  }
  return 0;
}
