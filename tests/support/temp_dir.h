// Scratch files for tests: a directory of the test's own, and whole-file
// reads.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace fdtest {

// A fresh directory `prefix` + six random characters (e.g. "/tmp/fdlog"),
// removed with everything in it at the end. When it cannot be made the test
// fails and path() is empty (and nothing is removed).
class TempDir {
 public:
  explicit TempDir(std::string prefix = "/tmp/fdtest") {
    prefix += "XXXXXX";
    if (mkdtemp(prefix.data()) != nullptr) {
      path_ = prefix;
    } else {
      ADD_FAILURE() << "no temporary directory " << prefix;
    }
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The whole file at `path`; nullopt when it cannot be opened.
inline std::optional<std::string> slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace fdtest
