// The configuration file as the program reads it from disk: the input is
// the file's bytes, loaded with loadConfigFile, then stored again and
// reloaded as the settings dialogs do. Checked on every input:
// - loading agrees with parsing the same bytes (for files up to a few
//   times the longest line): usable exactly when they parse, the same
//   values; values left alone when not usable;
// - loaded values can always be stored, the file then holds exactly the
//   program's line, and it loads back as the same values with no notice.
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
