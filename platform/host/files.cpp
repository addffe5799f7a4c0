#include "platform/host/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

// The temporary name of a replacement: hidden, naming the file it replaces
// and the process writing it, so a later start can tell a killed run's
// leftover from a replacement in progress and from anyone else's file.
constexpr const char* kTempMark = ".fixdesk-tmp.";
constexpr std::size_t kTempRandom = 6;  // mkstemp's XXXXXX
constexpr int kMaxLinkHops = 40;        // as the kernel's own limit
constexpr int kMaxBadNames = 10;        // .bad, .bad.1 .. .bad.9

std::string reason(const std::string& path) { return path + ": " + std::strerror(errno); }
std::string not_regular(const std::string& path) { return path + ": not a regular file"; }
std::string unsafe_link(const std::string& path) {
  return path + ": a link another user left in a shared directory, not followed";
}

bool make_dirs(const std::string& dir, std::string* error) {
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

const char* env(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? v : nullptr;
}

// "dir/" of a path ("" when it has no '/'), and the name after it.
std::string dir_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}
std::string base_of(const std::string& path) { return path.substr(dir_of(path).size()); }

std::string temp_prefix(const std::string& target) { return "." + base_of(target) + kTempMark; }

// Whether the kernel, protecting sticky world-writable directories, lets
// this process follow the link `link` (lstat `st`): the link is its own, or
// the directory is not shared, or the directory's owner made the link.
// Followed by hand, links are held to that whatever the system's setting.
bool may_follow(const std::string& link, const struct stat& st) {
  if (st.st_uid == geteuid()) return true;
  const std::string dir = dir_of(link);
  struct stat d {};
  if (stat(dir.empty() ? "." : dir.c_str(), &d) != 0) return false;
  const bool shared = (d.st_mode & S_ISVTX) && (d.st_mode & S_IWOTH);
  return !shared || d.st_uid == st.st_uid;
}

// The file that `path` names once its symbolic links are followed: kOk (a
// regular file), kMissing (nothing there yet; `target` is where it would
// be made), kNotRegular, kUnsafeLink, or kFailed with errno set.
PcFileStatus resolve(const std::string& path, std::string* target) {
  std::string at = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (lstat(at.c_str(), &st) != 0) {
      *target = at;
      return errno == ENOENT ? PcFileStatus::kMissing : PcFileStatus::kFailed;
    }
    *target = at;
    if (S_ISREG(st.st_mode)) return PcFileStatus::kOk;
    if (!S_ISLNK(st.st_mode)) return PcFileStatus::kNotRegular;
    if (!may_follow(at, st)) return PcFileStatus::kUnsafeLink;
    char link[PATH_MAX];
    const ssize_t n = readlink(at.c_str(), link, sizeof link);
    if (n < 0) return PcFileStatus::kFailed;
    if (static_cast<std::size_t>(n) >= sizeof link) {
      errno = ENAMETOOLONG;
      return PcFileStatus::kFailed;
    }
    const std::string next(link, static_cast<std::size_t>(n));
    at = next.front() == '/' ? next : dir_of(at) + next;
  }
  errno = ELOOP;
  return PcFileStatus::kFailed;
}

// Whether `name` is a temporary of ours for the file whose temporaries
// start with `prefix`, left by a process that no longer runs. This
// process's own count as left over: it replaces nothing while it cleans.
bool is_stale_temp(const std::string& name, const std::string& prefix) {
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string rest = name.substr(prefix.size());
  const std::size_t dot = rest.find('.');
  if (dot == 0 || dot == std::string::npos || dot > 10 || rest.size() - dot - 1 != kTempRandom)
    return false;
  long pid = 0;
  for (std::size_t i = 0; i < dot; ++i) {
    if (rest[i] < '0' || rest[i] > '9') return false;
    pid = pid * 10 + (rest[i] - '0');
  }
  for (std::size_t i = dot + 1; i < rest.size(); ++i) {
    const char c = rest[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  if (pid == getpid()) return true;
  return pid > INT_MAX || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
}

// Makes the temporary `prefix` + six random characters, exclusive. A new
// file asks for 0666, which the kernel cuts by the umask (and the
// directory's default ACL); one that replaces `old` starts private and gets
// the old owner and mode once it is ours alone. -1 with errno on failure.
int make_temp(std::string* name, const std::string& prefix, const struct stat* old) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = prefix;
    for (std::size_t i = 0; i < kTempRandom; ++i) *name += kChars[random() % (sizeof kChars - 1)];
    const int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        old ? 0600 : 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0 || !old) return fd;
    // Owner first: a change of owner clears set-id bits that fchmod then sets.
    // Only root may give a file away; anyone else's replacement becomes theirs.
    if ((fchown(fd, old->st_uid, old->st_gid) != 0 && errno != EPERM) ||
        fchmod(fd, old->st_mode & 07777) != 0) {
      const int why = errno;
      close(fd);
      unlink(name->c_str());
      errno = why;
      return -1;
    }
    return fd;
  }
  errno = EEXIST;
  return -1;
}

// Whether this process may write the existing file `st` at `path` as it
// stands: a file without any write permission is read-only also for root.
bool may_write(const std::string& path, const struct stat& st) {
  return (st.st_mode & 0222) != 0 && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// Writes all of `size` bytes; 0 or the errno of the failure.
int write_all(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  for (std::size_t left = size; left > 0;) {
    const ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0 ? ENOSPC : errno;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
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

PcFileRead pc_read_file(const std::string& path, void* buffer, std::size_t capacity) {
  PcFileRead r;
  auto fail = [&](PcFileStatus status, std::string error) {
    r.status = status;
    r.error = std::move(error);
    return r;
  };
  std::string target;
  if (resolve(path, &target) == PcFileStatus::kUnsafeLink)
    return fail(PcFileStatus::kUnsafeLink, unsafe_link(path));
  // Looked at before the open: opening a device may already act on it.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0)
    return fail(errno == ENOENT ? PcFileStatus::kMissing : PcFileStatus::kFailed, reason(path));
  if (!S_ISREG(st.st_mode)) return fail(PcFileStatus::kNotRegular, not_regular(path));
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail(errno == ENOENT ? PcFileStatus::kMissing : PcFileStatus::kFailed, reason(path));
  // Swapped for something else since the look: still refused.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return fail(PcFileStatus::kNotRegular, not_regular(path));
  }
  r.fileSize = static_cast<std::uint64_t>(st.st_size);
  char* p = static_cast<char*>(buffer);
  while (r.got < capacity) {
    const ssize_t n = read(fd, p + r.got, capacity - r.got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const std::string why = reason(path);
      close(fd);
      return fail(PcFileStatus::kFailed, why);
    }
    if (n == 0) break;
    r.got += static_cast<std::size_t>(n);
  }
  close(fd);
  r.status = PcFileStatus::kOk;
  return r;
}

PcFileStatus pc_replace_file(const std::string& path, const void* data, std::size_t size,
                             std::string* error) {
  std::string target;
  const PcFileStatus found = resolve(path, &target);
  if (found == PcFileStatus::kNotRegular || found == PcFileStatus::kUnsafeLink) {
    if (error) *error = found == PcFileStatus::kNotRegular ? not_regular(path) : unsafe_link(path);
    return found;
  }
  if (found == PcFileStatus::kFailed) {
    if (error) *error = reason(path);
    return PcFileStatus::kCannotCreate;
  }
  struct stat old {};
  const bool exists = found == PcFileStatus::kOk && stat(target.c_str(), &old) == 0;
  if (exists && !may_write(target, old)) {
    errno = EACCES;
    if (error) *error = reason(path);
    return PcFileStatus::kCannotCreate;
  }
  std::string tmp;
  const int fd = make_temp(&tmp, dir_of(target) + temp_prefix(target) + std::to_string(getpid()) + ".",
                           exists ? &old : nullptr);
  if (fd < 0) {
    if (error) *error = reason(path);
    return PcFileStatus::kCannotCreate;
  }
  int failed = write_all(fd, data, size);  // the errno of the first step that failed
  if (!failed && fsync(fd) != 0) failed = errno;
  if (close(fd) != 0 && !failed) failed = errno;
  if (!failed && rename(tmp.c_str(), target.c_str()) != 0) failed = errno;
  if (failed) {
    unlink(tmp.c_str());
    errno = failed;
    if (error) *error = reason(path);
    return PcFileStatus::kFailed;
  }
  return PcFileStatus::kOk;
}

bool pc_write_file_atomic(const std::string& path, const void* data, std::size_t size,
                          std::string* error) {
  return pc_replace_file(path, data, size, error) == PcFileStatus::kOk;
}

int pc_remove_stale_temporaries(const std::string& path) {
  std::string target;
  if (resolve(path, &target) == PcFileStatus::kFailed) return 0;
  const std::string dir = dir_of(target);
  const std::string prefix = temp_prefix(target);
  DIR* listing = opendir(dir.empty() ? "." : dir.c_str());
  if (listing == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (!is_stale_temp(name, prefix)) continue;
    const std::string stale = dir + name;
    struct stat st {};
    if (lstat(stale.c_str(), &st) == 0 && S_ISREG(st.st_mode) && unlink(stale.c_str()) == 0) ++removed;
  }
  closedir(listing);
  return removed;
}

bool pc_keep_file_as_bad(const std::string& path, std::string* kept, std::string* error) {
  std::string target;
  const PcFileStatus found = resolve(path, &target);
  if (found != PcFileStatus::kOk) {  // errno tells why, but for a non-regular file or a link
    if (error)
      *error = found == PcFileStatus::kNotRegular   ? not_regular(path)
               : found == PcFileStatus::kUnsafeLink ? unsafe_link(path)
                                                    : reason(path);
    return false;
  }
  for (int i = 0; i < kMaxBadNames; ++i) {
    const std::string name = target + ".bad" + (i == 0 ? "" : "." + std::to_string(i));
    // A second link never overwrites and leaves the file where it is.
    bool done = link(target.c_str(), name.c_str()) == 0;
    if (!done && errno == EEXIST) continue;
    if (!done) {
      // A file system without hard links: the file moves to the new name.
      struct stat st {};
      if (lstat(name.c_str(), &st) == 0) continue;
      done = errno == ENOENT && rename(target.c_str(), name.c_str()) == 0;
    }
    if (!done) {
      if (error) *error = reason(name);
      return false;
    }
    if (kept) *kept = name;
    return true;
  }
  errno = EEXIST;
  if (error) *error = reason(target + ".bad");
  return false;
}
