#include "app/settings/config_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/host/files.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view skip_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  return s;
}

// "%d": optional blanks, an optional sign, digits. Advances `s`.
bool read_int(std::string_view& s, long* value) {
  s = skip_blanks(s);
  std::string digits;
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

// The parse stopped at what is left in `rest` of `text`, for `why`.
ConfigParse refused(std::string_view text, std::string_view rest, const char* why) {
  ConfigParse p;
  const std::string_view before = text.substr(0, text.size() - skip_blanks(rest).size());
  p.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  p.refusal = why;
  return p;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

ConfigParse parseConfigText(std::string_view text, ConfigValues* out) {
  ConfigParse result;
  long interval = 0;
  std::string_view s = text;
  if (!read_int(s, &interval)) return refused(text, s, "the interval is not a number");
  if (s.empty() || s.front() != ',')
    return refused(text, s, !s.empty() && is_digit(s.front()) ? "the interval has too many digits"
                                                               : "no comma after the interval");
  s.remove_prefix(1);
  s = skip_blanks(s);  // the dialog writes the offset with a leading blank
  const size_t comma = s.find(',');
  if (comma == 0) return refused(text, s, "the offset is empty");
  if (comma == std::string_view::npos) return refused(text, s, "no comma after the offset");
  const std::string_view offset = s.substr(0, comma);
  s = skip_blanks(s.substr(comma + 1));
  size_t end = 0;
  while (end < s.size() && !is_blank(s[end])) ++end;
  const std::string_view name = s.substr(0, end);

  ConfigValues v;
  if (interval <= 0 || interval > INT16_MAX) {
    refuse(result, "Log interval " + std::to_string(interval) + " is not usable; using 5 seconds.");
    v.logInterval = kDefaultLogInterval;
  } else {
    v.logInterval = static_cast<int16_t>(interval);
  }
  if (offset.size() > kOffsetTextMax) {
    refuse(result, "Local time offset is longer than 7 characters; using 00:00.");
  } else if (hasControlByte(offset)) {
    refuse(result, "Local time offset has a control character; using 00:00.");
  } else {
    v.localOffsetText = offset;
  }
  // An empty name is what an earlier version wrote after a log file that
  // could not be opened: the interval and offset before it are still good.
  if (name.empty()) {
    refuse(result, "Log file name is missing; using FIXDESK.LOG.");
  } else if (name.size() > kLogFileNameMax) {
    refuse(result, "Log file name is longer than 79 characters; using FIXDESK.LOG.");
  } else if (hasControlByte(name)) {
    refuse(result, "Log file name has a control character; using FIXDESK.LOG.");
  } else {
    v.logFileName = name;
  }
  *out = std::move(v);
  result.ok = true;
  return result;
}

bool hasControlByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7f;
  });
}

std::string configValuesProblem(const ConfigValues& v) {
  const std::string_view offset = v.localOffsetText, name = v.logFileName;
  // The reader skips blanks before the offset and ends the name at one.
  if (skip_blanks(offset).empty() || offset.size() > kOffsetTextMax ||
      offset.find(',') != std::string_view::npos || hasControlByte(offset))
    return "Local time offset \"" + v.localOffsetText + "\" cannot be stored";
  if (name.empty() || name.size() > kLogFileNameMax || hasControlByte(name) ||
      std::any_of(name.begin(), name.end(), is_blank))
    return "Log file name \"" + v.logFileName + "\" cannot be stored";
  return {};
}

OffsetParse parseOffsetEntry(std::string_view text) {
  std::string_view s = text;
  long h = 0, m = 0;
  if (!read_int(s, &h) || s.empty() || s.front() != ':') return {OffsetText::Incomplete, 0, 0};
  const bool negative = skip_blanks(text).starts_with('-');
  s.remove_prefix(1);
  if (!read_int(s, &m)) return {OffsetText::Incomplete, 0, 0};
  const bool ok = h >= -23 && h <= 23 && m >= 0 && m <= 59;
  const int hi = static_cast<int>(std::clamp(h, -999L, 999L));
  const int mi = static_cast<int>(std::clamp(m, -999L, 999L));
  return {ok ? OffsetText::Valid : OffsetText::OutOfRange, hi, mi, negative};
}

int16_t offsetMinutes(const OffsetParse& offset) {
  const int total = std::abs(offset.hours) * 60 + offset.minutes;
  return static_cast<int16_t>(offset.negative || offset.hours < 0 ? -total : total);
}

std::string formatOffsetText(const OffsetParse& offset) {
  char text[16];
  // " %0.2d:%0.2d": with a precision the 0 flag does nothing, so this is
  // the same text (at least two digits, the sign before the hours).
  const bool negative = offset.negative || offset.hours < 0;
  std::snprintf(text, sizeof text, " %s%.2d:%.2d", negative ? "-" : "", std::abs(offset.hours), offset.minutes);
  return text;
}

bool parseOffsetText(std::string_view text, int16_t* minutes) {
  const OffsetParse p = parseOffsetEntry(text);
  if (p.kind != OffsetText::Valid) return false;
  *minutes = offsetMinutes(p);
  return true;
}

std::string formatConfigText(const ConfigValues& v, bool lineEnd) {
  return std::to_string(v.logInterval) + "," + v.localOffsetText + "," + v.logFileName +
         (lineEnd ? "\n" : "");
}

namespace {

// The file's first bytes (more than the line can hold, so an overlong field
// is seen as such), after leftovers of a run killed while it stored the
// file are gone.
PcFileRead readConfigText(const std::string& path, std::string* text) {
  pc_remove_stale_temporaries(path);
  text->resize(512);
  const PcFileRead r = pc_read_file(path, text->data(), text->size());
  text->resize(r.status == PcFileStatus::kOk ? r.got : 0);
  return r;
}

}  // namespace

bool loadConfigFile(const std::string& path, ConfigValues* out, std::string* notice) {
  std::string text;
  const PcFileRead r = readConfigText(path, &text);
  if (r.status != PcFileStatus::kOk) {
    if (notice && r.status != PcFileStatus::kMissing) *notice = r.error;
    return false;
  }
  const ConfigParse p = parseConfigText(text, out);
  if (notice) *notice = p.notice;
  return p.ok;
}

ConfigStart loadOrKeepConfigFile(const std::string& path, ConfigValues* out, std::string* notice) {
  std::string text;
  // An empty file is as good as none; one that cannot be read is not
  // replaced by a parse that never saw it.
  if (readConfigText(path, &text).status != PcFileStatus::kOk || text.empty()) return ConfigStart::kMissing;
  const ConfigParse p = parseConfigText(text, out);
  if (p.ok) {
    if (notice) *notice = p.notice;
    return ConfigStart::kLoaded;
  }
  std::string kept, why;
  const bool keptOk = pc_keep_file_as_bad(path, &kept, &why);
  if (notice) {
    const std::string name = kept.substr(kept.find_last_of('/') + 1);
    *notice = "\003" + std::string(kConfigFileName) + " line " + std::to_string(p.line) + " refused:\n\003" +
              p.refusal + "\n\003" + (keptOk ? "Kept as " + name + ";" : "Could not keep a copy;") +
              "\n\003using the defaults.";
  }
  return ConfigStart::kKept;
}

bool storeConfigFile(const std::string& path, const ConfigValues& v, bool lineEnd,
                     std::string* error) {
  if (std::string problem = configValuesProblem(v); !problem.empty()) {
    if (error) *error = std::move(problem);
    return false;
  }
  const std::string line = formatConfigText(v, lineEnd);
  return pc_write_file_atomic(path, line.data(), line.size(), error);
}
