/*
 * Turns the one-line configuration text "interval,offset,name" into values and back, and reads and
 * writes the file that holds it. Loading passes the first 512 bytes to the parser, which either
 * fails and leaves the caller's values alone, or succeeds and replaces a single unusable field by
 * its default with a notice. The offset gets only a length check there; its hours and minutes are
 * read by separate functions that tell an incomplete entry from one out of range.
 */
#include "app/config_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/files.h"

namespace {

// Copies `field` into a fixed buffer when it fits; false when it does not.
template <size_t N>
bool fits(std::string_view field, char (&dest)[N]) {
  // The terminating zero needs a place too, so a buffer of 8 takes at most 7 characters.
  if (field.size() >= N) return false;
  std::memcpy(dest, field.data(), field.size());
  dest[field.size()] = '\0';
  return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view skip_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  return s;
}

// "%d": optional blanks, an optional sign, digits. Advances `s`.
bool read_int(std::string_view& s, long* value) {
  s = skip_blanks(s);
  std::string digits;
  // The index counts the sign as well, so at most 12 characters are taken. The rest of a longer
  // number stays in `s`, where parseConfigText finds a digit instead of its comma and gives up.
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) digits += s[i++];
  const size_t first = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i < 12) digits += s[i++];
  if (i == first) return false;
  *value = std::strtol(digits.c_str(), nullptr, 10);
  s.remove_prefix(i);
  return true;
}

void refuse(ConfigParse& p, const std::string& what) {
  if (!p.notice.empty()) p.notice += "\n";
  p.notice += what;
}

}  // namespace

ConfigParse parseConfigText(std::string_view text, ConfigValues* out) {
  ConfigParse result;
  long interval = 0;
  std::string_view s = text;
  if (!read_int(s, &interval) || s.empty() || s.front() != ',') return result;
  s.remove_prefix(1);
  s = skip_blanks(s);  // the dialog writes the offset with a leading blank
  // For "5, 01:30,A.LOG" the offset is "01:30" and the name "A.LOG". An empty offset or a missing
  // second comma fails the whole parse, without a notice.
  const size_t comma = s.find(',');
  if (comma == 0 || comma == std::string_view::npos) return result;
  const std::string_view offset = s.substr(0, comma);
  s = skip_blanks(s.substr(comma + 1));
  size_t end = 0;
  while (end < s.size() && !is_blank(s[end])) ++end;
  if (end == 0) return result;
  const std::string_view name = s.substr(0, end);

  ConfigValues v;
  // Checked while still a long: 40000 would not survive the cast to int16_t below.
  if (interval <= 0 || interval > INT16_MAX) {
    refuse(result, "Log interval " + std::to_string(interval) + " is not usable; using 5 seconds.");
    v.logInterval = kDefaultLogInterval;
  } else {
    v.logInterval = static_cast<int16_t>(interval);
  }
  if (!fits(offset, v.localOffsetText)) {
    refuse(result, "Local time offset is longer than 7 characters; using 00:00.");
    std::strcpy(v.localOffsetText, kDefaultOffsetText);
  }
  if (!fits(name, v.logFileName)) {
    refuse(result, "Log file name is longer than 79 characters; using FIXDESK.LOG.");
    std::strcpy(v.logFileName, kDefaultLogFileName);
  }
  *out = v;
  result.ok = true;
  return result;
}

// `text` must not be null. Whatever follows the minutes is not looked at.
OffsetParse parseOffsetEntry(const char* text) {
  std::string_view s = text;
  long h = 0, m = 0;
  if (!read_int(s, &h) || s.empty() || s.front() != ':') return {OffsetText::Incomplete, 0, 0};
  s.remove_prefix(1);
  if (!read_int(s, &m)) return {OffsetText::Incomplete, 0, 0};
  const bool ok = h >= -23 && h <= 23 && m >= 0 && m <= 59;
  // The range was judged on the full values above. The clamp only makes them fit an int, so 5000
  // hours come back as 999, still marked out of range.
  const int hi = static_cast<int>(std::clamp(h, -999L, 999L));
  const int mi = static_cast<int>(std::clamp(m, -999L, 999L));
  return {ok ? OffsetText::Valid : OffsetText::OutOfRange, hi, mi};
}

int16_t offsetMinutes(int hours, int minutes) {
  // The minutes carry no sign of their own and follow that of the hours: -5 and 30 give 330, then
  // -330.
  const int total = std::abs(hours) * 60 + minutes;
  return static_cast<int16_t>(hours < 0 ? -total : total);
}

// -5 and 30 give " -05:30", 5 and 3 give " 05:03"; parsing skips the leading blank again.
std::string formatOffsetText(int hours, int minutes) {
  char text[16];
  // " %0.2d:%0.2d": with a precision the 0 flag does nothing, so this is
  // the same text (at least two digits, the sign before the hours).
  std::snprintf(text, sizeof text, " %.2d:%.2d", hours, minutes);
  return text;
}

bool parseOffsetText(const char* text, int16_t* minutes) {
  const OffsetParse p = parseOffsetEntry(text);
  if (p.kind != OffsetText::Valid) return false;
  *minutes = offsetMinutes(p.hours, p.minutes);
  return true;
}

std::string formatConfigText(const ConfigValues& v, bool lineEnd) {
  char line[128];
  std::snprintf(line, sizeof line, "%d,%s,%s%s", v.logInterval, v.localOffsetText, v.logFileName,
                lineEnd ? "\n" : "");
  return line;
}

// False means the file could not be opened or its text not parsed. True may still come with a
// notice, when defaults stood in for some fields. `notice` may be null, and is left as it was when
// the open fails.
bool loadConfigFile(const std::string& path, ConfigValues* out, std::string* notice) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // More than the line can hold is read so an overlong field is seen as such.
  std::string text;
  text.resize(512);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer leaves the stream in a failed state, so the byte count, not the
  // state, tells what was read.
  text.resize(static_cast<size_t>(in.gcount()));
  const ConfigParse p = parseConfigText(text, out);
  if (notice) *notice = p.notice;
  return p.ok;
}

bool storeConfigFile(const std::string& path, const ConfigValues& v, bool lineEnd,
                     std::string* error) {
  const std::string line = formatConfigText(v, lineEnd);
  return pc_write_file_atomic(path, line.data(), line.size(), error);
}
