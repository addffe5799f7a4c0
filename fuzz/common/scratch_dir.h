// A folder of the running target's own in its working folder, for the
// files a target hands to the program; emptied before each input, removed
// at exit.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzz {

inline const std::string& scratch_dir() {
  static const std::string dir = "fuzz-scratch-" + std::to_string(getpid());
  return dir;
}

inline void remove_scratch_dir() { std::filesystem::remove_all(scratch_dir()); }

// Empties the folder (making it on first use) and returns it.
inline const std::string& fresh_scratch_dir() {
  // The name first, so that it outlives the handler that removes the folder.
  static const bool cleanup = !scratch_dir().empty() && std::atexit(remove_scratch_dir) == 0;
  (void)cleanup;
  remove_scratch_dir();
  std::filesystem::create_directory(scratch_dir());
  return scratch_dir();
}

inline bool write_file(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// The file's bytes, at most `max` of them; empty when it cannot be read.
inline std::vector<uint8_t> read_file(const std::string& path, size_t max) {
  std::vector<uint8_t> b(max);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  b.resize(std::fread(b.data(), 1, b.size(), f));
  std::fclose(f);
  return b;
}

}  // namespace fuzz
