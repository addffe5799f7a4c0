// Shared pieces of the start-up, init data and text mode tests: a scratch
// program directory, console capture, and hand-driven timer ticks.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

// A fresh directory used as the program's directory (FIXDESK_HOME) for the
// test's lifetime; removed with its files afterwards.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  const std::string& dir() const { return dir_; }  // ends in '/'
  std::string path(const std::string& name) const { return dir_ + name; }

 private:
  fdtest::TempDir made_{"/tmp/fixdesk-test-"};
  std::string dir_;
  std::string saved_home_;
  bool had_home_ = false;
};

// A FILE* whose text the test reads back.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  std::FILE* file() { return file_; }
  std::string text();

 private:
  std::FILE* file_ = nullptr;
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
};

std::vector<unsigned char> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<unsigned char>& bytes);
bool file_exists(const std::string& path);
