// The configuration file as the program reads it from disk: the input is
// the file's bytes, loaded with loadConfigFile, then stored again and
// reloaded as the settings dialogs do. Checked on every input:
// - loading agrees with parsing the same bytes (for files up to a few
//   times the longest line): usable exactly when they parse, the same
//   values; values left alone when not usable;
// - loaded values can always be stored, the file then holds exactly the
//   program's line, and it loads back as the same values with no notice;
// - the start-up's load (parse or keep): loaded exactly when the bytes
//   parse, else (any bytes at all) the file is kept as FIXDESK.CFG.bad byte
//   for byte, the notice names the line where the parse stopped, and the
//   defaults stored over the file leave the kept copy as it was.
#include <string>
#include <string_view>

#include "app/settings/config_file.h"
#include "fuzz/common/fuzz_target.h"
#include "fuzz/common/scratch_dir.h"

namespace {

constexpr size_t kConfigReadCheck = 200;

bool same(const ConfigValues& a, const ConfigValues& b) {
  return a.logInterval == b.logInterval && a.localOffsetText == b.localOffsetText &&
         a.logFileName == b.logFileName;
}

}  // namespace

std::span<const uint8_t> fuzz_hint_bytes() {
  static const uint8_t hints[] = {',', ':', '-', ' ', '\r', '\n', '0', '5', '9', 0, 0x7F, 0xB0};
  return hints;
}

// The start-up's load of the same bytes in a folder of their own.
void parse_or_keep(const uint8_t* data, size_t size, const ConfigParse& p) {
  const std::string path = fuzz::fresh_scratch_dir() + "/" + kConfigFileName;
  FUZZ_CHECK(fuzz::write_file(path, data, size));
  ConfigValues v;
  v.logInterval = -77;
  std::string notice;
  const ConfigStart got = loadOrKeepConfigFile(path, &v, &notice);
  const std::string_view bytes{reinterpret_cast<const char*>(data), size};
  if (size == 0) {
    FUZZ_CHECK(got == ConfigStart::kMissing && v.logInterval == -77);
    return;
  }
  if (size <= kConfigReadCheck) FUZZ_CHECK((got == ConfigStart::kLoaded) == p.ok);
  if (got != ConfigStart::kKept) {
    FUZZ_CHECK(got == ConfigStart::kLoaded);
    return;
  }
  FUZZ_CHECK(v.logInterval == -77);  // untouched
  const std::string line = "line " + std::to_string(p.line) + " refused:";
  if (size <= kConfigReadCheck) FUZZ_CHECK(p.line >= 1 && notice.find(line) != std::string::npos);
  FUZZ_CHECK(notice.find("Kept as FIXDESK.CFG.bad;") != std::string::npos);
  std::string error;
  FUZZ_CHECK(storeConfigFile(path, ConfigValues{}, false, &error));
  const auto kept = fuzz::read_file(path + ".bad", size + 1);
  FUZZ_CHECK(std::string_view(reinterpret_cast<const char*>(kept.data()), kept.size()) == bytes);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    ConfigValues ignored;
    parse_or_keep(data, size, parseConfigText({reinterpret_cast<const char*>(data), size}, &ignored));
  }
  const std::string path = fuzz::fresh_scratch_dir() + "/" + kConfigFileName;
  FUZZ_CHECK(fuzz::write_file(path, data, size));
  ConfigValues sentinel;
  sentinel.logInterval = -77;
  sentinel.localOffsetText = "x";
  ConfigValues loaded = sentinel, parsed = sentinel;
  std::string notice;
  const bool ok = loadConfigFile(path, &loaded, &notice);
  const ConfigParse p = parseConfigText({reinterpret_cast<const char*>(data), size}, &parsed);
  // The loader reads a few hundred bytes, far more than any line it writes
  // can hold; beyond that only the store and reload below are checked.
  if (size <= kConfigReadCheck) {
    FUZZ_CHECK(ok == p.ok);
    FUZZ_CHECK(same(loaded, parsed));
  }
  if (!ok) {
    FUZZ_CHECK(same(loaded, sentinel));
    return 0;
  }
  for (bool line_end : {false, true}) {
    std::string error;
    FUZZ_CHECK(storeConfigFile(path, loaded, line_end, &error));
    const std::string line = formatConfigText(loaded, line_end);
    const auto stored = fuzz::read_file(path, line.size() + 1);
    FUZZ_CHECK(std::string_view(reinterpret_cast<const char*>(stored.data()), stored.size()) == line);
    ConfigValues again = sentinel;
    std::string again_notice;
    FUZZ_CHECK(loadConfigFile(path, &again, &again_notice));
    FUZZ_CHECK(same(again, loaded) && again_notice.empty());
  }
  return 0;
}
