/*
 * Finds and creates the per-user directory, and replaces whole files by writing a temporary file
 * and renaming it. Failures come back as a path with the system's reason, taken from errno.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Reads errno, so call it before another system call can change it.
std::string reason(const std::string& path) { return path + ": " + std::strerror(errno); }

bool make_dirs(const std::string& dir, std::string* error) {
  // Creates the parents first: "/a/b" makes "/a" at pos 2 and "/a/b" at pos 4. Starting at 1 skips
  // the root slash.
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos != dir.size() && dir[pos] != '/') continue;
    const std::string part = dir.substr(0, pos);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      if (error) *error = reason(part);
      return false;
    }
  }
  return true;
}

// A variable set to nothing counts as unset.
const char* env(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? v : nullptr;
}

}  // namespace

std::string pc_program_dir(std::string* error) {
  std::string dir;
  if (const char* home = env("FIXDESK_HOME")) {
    dir = home;
  } else if (const char* xdg = env("XDG_CONFIG_HOME")) {
    dir = std::string(xdg) + "/fixdesk";
  } else if (const char* h = env("HOME")) {
    dir = std::string(h) + "/.config/fixdesk";
  } else {
    if (error) *error = "no home directory (HOME is not set)";
    return "";
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (!make_dirs(dir, error)) return "";
  return dir + "/";
}

bool pc_write_file_atomic(const std::string& path, const void* data, std::size_t size,
                          std::string* error) {
  std::string tmp = path + ".XXXXXX";
  const int fd = mkstemp(tmp.data());
  if (fd < 0) {
    if (error) *error = reason(path);
    return false;
  }
  int failed = 0;  // the errno of the first step that failed
  const char* p = static_cast<const char*>(data);
  for (std::size_t left = size; left > 0 && !failed;) {
    const ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, so a full disk is reported.
      failed = n == 0 ? ENOSPC : errno;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // mkstemp creates the file with mode 0600. The data must reach the disk before the rename makes
  // it visible.
  if (!failed && (fchmod(fd, 0644) != 0 || fsync(fd) != 0)) failed = errno;
  if (close(fd) != 0 && !failed) failed = errno;
  if (!failed && rename(tmp.c_str(), path.c_str()) != 0) failed = errno;
  if (failed) {
    unlink(tmp.c_str());
    // close and unlink may have changed errno since the failure.
    errno = failed;
    if (error) *error = reason(path);
    return false;
  }
  return true;
}
