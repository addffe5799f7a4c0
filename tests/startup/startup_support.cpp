/*
 * Gives tests a program directory of their own, console output held in memory, and whole files as
 * bytes. The directory is passed on through an environment variable, so it applies to the whole
 * process until the old value is restored.
 */
#include "tests/startup/startup_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

TempHome::TempHome() {
  dir_ = (made_.path().empty() ? std::string("/tmp") : made_.path()) + "/";
  if (const char* home = std::getenv("FIXDESK_HOME")) {
    had_home_ = true;
    saved_home_ = home;
  }
  setenv("FIXDESK_HOME", dir_.c_str(), 1);
}

TempHome::~TempHome() {
  if (had_home_) {
    setenv("FIXDESK_HOME", saved_home_.c_str(), 1);
  } else {
    unsetenv("FIXDESK_HOME");
  }
}

Capture::Capture() : file_(open_memstream(&buffer_, &size_)) {}

Capture::~Capture() {
  // Closed before the free, because the stream uses the buffer until then.
  if (file_) std::fclose(file_);
  std::free(buffer_);
}

std::string Capture::text() {
  // The flush brings buffer_ and size_ up to date.
  std::fflush(file_);
  return std::string(buffer_, size_);
}

std::vector<unsigned char> read_file(const std::string& path) {
  // A file that cannot be opened yields an empty vector.
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0;
}
