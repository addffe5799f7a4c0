// The program's text inputs under fuzzing: the configuration file line, the
// offset and interval entries of the settings dialogs, and the command line
// (the input split at NUL bytes into arguments). Checked on every input:
// - a configuration text that does not parse leaves the values untouched;
//   one that parses gives fields within their lengths that can be stored
//   and a usable interval, and what the program writes back reads back as
//   the same values with no notice;
// - a valid offset entry is in range and survives its own formatting;
// - the command line parser returns 0, 1 or its --help / --version answer
//   and leaves terminated paths.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/config_file.h"
#include "app/settings/settings_logic.h"
#include "app/startup/startup.h"
#include "fuzz/common/fuzz_target.h"

namespace {

template <size_t N>
bool terminated(const char (&field)[N]) {
  return std::memchr(field, '\0', N) != nullptr;
}

bool same(const ConfigValues& a, const ConfigValues& b) {
  return a.logInterval == b.logInterval && a.localOffsetText == b.localOffsetText &&
         a.logFileName == b.logFileName;
}

void config_text(std::string_view text) {
  ConfigValues sentinel;
  sentinel.logInterval = -77;
  sentinel.localOffsetText = "x";
  ConfigValues v = sentinel;
  const ConfigParse p = parseConfigText(text, &v);
  if (!p.ok) {
    FUZZ_CHECK(same(v, sentinel));
    FUZZ_CHECK(v.logInterval == -77);
    return;
  }
  FUZZ_CHECK(v.localOffsetText.size() <= kOffsetTextMax && v.logFileName.size() <= kLogFileNameMax);
  FUZZ_CHECK(v.logInterval > 0);
  FUZZ_CHECK(configValuesProblem(v).empty());
  for (bool line_end : {false, true}) {
    ConfigValues again = sentinel;
    const ConfigParse q = parseConfigText(formatConfigText(v, line_end), &again);
    FUZZ_CHECK(q.ok);
    FUZZ_CHECK(q.notice.empty());
    FUZZ_CHECK(same(again, v));
  }
}

void offset_entry(const char* text) {
  const OffsetParse p = parseOffsetEntry(text);
  int16_t minutes = 12345;
  const bool ok = parseOffsetText(text, &minutes);
  FUZZ_CHECK(ok == (p.kind == OffsetText::Valid));
  if (!ok) {
    FUZZ_CHECK(minutes == 12345);
    return;
  }
  FUZZ_CHECK(p.hours >= -23 && p.hours <= 23 && p.minutes >= 0 && p.minutes <= 59);
  FUZZ_CHECK(minutes == offsetMinutes(p));
  const std::string formatted = formatOffsetText(p);
  const OffsetParse back = parseOffsetEntry(formatted.c_str());
  FUZZ_CHECK(back.kind == OffsetText::Valid && back.hours == p.hours && back.minutes == p.minutes);
  FUZZ_CHECK(offsetMinutes(back) == minutes);
}

void interval_entry(const std::string& text) {
  int16_t seconds = -1;
  const IntervalText interval = parseLogIntervalText(text, &seconds);
  if (interval == IntervalText::kRefused) return;
  // What stands is a usable interval or the 0 that asks again, and it reads back the same.
  FUZZ_CHECK(seconds >= 0 && (interval == IntervalText::kWhole || seconds == 0));
  int16_t again = -1;
  FUZZ_CHECK(parseLogIntervalText(std::to_string(seconds), &again) == IntervalText::kWhole && again == seconds);
}

void no_key() {}

void command_line(const uint8_t* data, size_t size) {
  // Arguments are the NUL-separated pieces; at most a few dozen.
  std::vector<std::string> args{"fixdesk"};
  std::string piece;
  for (size_t i = 0; i < size && args.size() < 64; ++i) {
    if (data[i] == 0) {
      args.push_back(piece);
      piece.clear();
    } else {
      piece += static_cast<char>(data[i]);
    }
  }
  if (!piece.empty()) args.push_back(piece);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  static std::FILE* sink = std::fopen("/dev/null", "w");
  StartupConsole console;
  console.out = sink;
  console.err = sink;
  console.waitForKey = no_key;
  StartupOptions options;
  const int result = parseCommandLine(static_cast<int>(args.size()), argv.data(), &options, console);
  FUZZ_CHECK(result == 0 || result == kExitHelp || result == kExitUsage || result == kCommandLineHelp ||
             result == kCommandLineVersion);
  FUZZ_CHECK(terminated(options.initFilePath) && terminated(options.commDevice));
}

constexpr uint8_t kHints[] = {',', ':', '-', '+', ' ', '\r', '\n', '0', '5', '9', 0, '/', '?', 'c', 'i', 'H', 'M', 't'};

}  // namespace

std::span<const uint8_t> fuzz_hint_bytes() { return kHints; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  config_text(text);
  offset_entry(text.c_str());
  interval_entry(text);
  command_line(data, size);
  return 0;
}
