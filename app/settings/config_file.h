// The configuration file: one line "interval,offset,logfile" in the
// program's directory, read once at start-up and rewritten whole after
// every change of a setting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr const char* kConfigFileName = "FIXDESK.CFG";
inline constexpr int16_t kDefaultLogInterval = 5;
inline constexpr const char* kDefaultOffsetText = "00:00";
inline constexpr const char* kDefaultLogFileName = "FIXDESK.LOG";

// The longest texts the file's fields take (its 8- and 80-byte fields).
inline constexpr std::size_t kOffsetTextMax = 7;
inline constexpr std::size_t kLogFileNameMax = 79;

// The settings the file holds.
struct ConfigValues {
  int16_t logInterval = kDefaultLogInterval;
  std::string localOffsetText = kDefaultOffsetText;  // at most kOffsetTextMax
  std::string logFileName = kDefaultLogFileName;     // at most kLogFileNameMax
};

// Whether `text` holds a control byte (below 0x20, or 0x7F): such a text is
// no file name and no offset; bytes from 0x80 up are characters of the PC
// character set.
bool hasControlByte(std::string_view text);

// Why `v` cannot be written as a line that reads back the same, or "" when
// it can: an empty or overlong text, a comma in the offset, a blank or a
// control byte in either.
std::string configValuesProblem(const ConfigValues& v);

// What a parse found besides the values.
struct ConfigParse {
  bool ok = false;      // three fields were read: the file is usable
  std::string notice;   // non-empty when a field was refused and replaced
  // When not ok: the line (from 1) where the text stopped making sense,
  // and why, in a few words ("no comma after the interval").
  std::size_t line = 0;
  std::string refusal;
};

// Parses the bytes of the file with the layout "%d,%[^,],%s" (a leading
// blank before the offset is skipped; a line end of CR LF or LF is
// accepted). Fewer than three fields: ok is false and `out` is untouched.
// A field that does not fit is refused on its own and the others kept:
// an offset text longer than 7 characters or with a control byte becomes
// "00:00", a log file name that is empty (a line "5,00:00,"), longer than
// 79 characters or with a control byte becomes "FIXDESK.LOG", and an
// interval of 0 or less (which would never log) becomes 5; each such
// refusal is described in `notice`.
ConfigParse parseConfigText(std::string_view text, ConfigValues* out);

// What an offset text "h:m" holds. The sign belongs to the hours and is
// kept also for 0 hours: "-5:30" is 5 h 30 min behind UTC, "-0:30" is
// 30 minutes behind.
enum class OffsetText { Valid, OutOfRange, Incomplete };
struct OffsetParse {
  OffsetText kind;
  int hours;    // as read (also when out of range)
  int minutes;
  bool negative = false;  // a minus before the hours (also before 0)
};
OffsetParse parseOffsetEntry(std::string_view text);

// The offset in minutes, negative west of UTC.
int16_t offsetMinutes(const OffsetParse& offset);

// The offset text as the offset dialog writes it: " %0.2d:%0.2d", with the
// minus sign also before hours of 0.
std::string formatOffsetText(const OffsetParse& offset);

// Parses an offset text into minutes. Returns false unless two numbers are
// read with |h| <= 23 and m in 0..59; `minutes` is then untouched.
bool parseOffsetText(std::string_view text, int16_t* minutes);

// The line as the application writes it: "%d,%s,%s" and a line end when
// `lineEnd` is set (a file created with the defaults has none).
std::string formatConfigText(const ConfigValues& v, bool lineEnd);

// Reads the file at `path` (nothing else is done to it, but leftover
// temporaries of an interrupted store are removed). A FIFO, device or
// other non-regular file is never read from. Returns false when it cannot
// be read or does not parse into three fields; `out` then holds what it
// held before, and `notice` why it could not be read ("<path>: not a
// regular file") unless it is simply missing or did not parse.
bool loadConfigFile(const std::string& path, ConfigValues* out, std::string* notice);

// How the start-up's load went.
enum class ConfigStart {
  kLoaded,   // `out` holds the file's values (`notice`: fields refused and replaced)
  kMissing,  // no file, an empty one, or one that cannot be read (`out` untouched)
  kKept,     // it did not parse and was kept as "<name>.bad" (`out` untouched)
};
// The start-up's load: loadConfigFile, and a file that does not parse is
// kept under the first free "<name>.bad" name (pc_keep_file_as_bad) before
// the caller replaces it with the defaults; `notice` then says which line
// was refused and why, and where the file was kept (or why it could not
// be), in lines that fit the error box.
ConfigStart loadOrKeepConfigFile(const std::string& path, ConfigValues* out, std::string* notice);

// Replaces the file whole (temporary file and rename), so a crash never
// leaves it half-written; a symbolic link is followed and its target
// replaced, and something other than a regular file is never replaced. Returns false and fills `error` when the values
// would not read back (configValuesProblem; the file is then left alone)
// or the file cannot be written.
bool storeConfigFile(const std::string& path, const ConfigValues& v, bool lineEnd,
                     std::string* error);
