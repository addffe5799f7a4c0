// Reasons a line device did not open, with advice a user can act on.
#include "platform/pc/line_errors.h"

#include <dirent.h>
#include <glob.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/pc/line.h"

namespace pcx {
namespace {

std::mutex dir_lock;
std::string dir_setting = "/dev";  // guarded by dir_lock

// The kinds of serial device a user may have, in the order they are listed.
constexpr const char* kSerialPatterns[] = {"ttyS*", "ttyUSB*", "ttyACM*", "serial/by-id/*"};
// Enough to show what is there without flooding the message.
constexpr size_t kListedDevices = 12;

// Appends to a fixed buffer; what does not fit is cut off.
class Text {
 public:
  Text(char* out, size_t size) : out_(out), size_(size) {
    if (size_) out_[0] = 0;
  }
  void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (used_ + 1 >= size_) return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(out_ + used_, size_ - used_, format, args);
    va_end(args);
    if (n > 0) used_ = std::min(size_ - 1, used_ + size_t(n));
  }
  size_t room() const { return size_ > used_ + 1 ? size_ - used_ - 1 : 0; }

 private:
  char* out_;
  size_t size_;
  size_t used_ = 0;
};

// Every serial device under `dir`, in the order of kSerialPatterns, each
// kind in natural order (ttyS2 before ttyS10).
std::vector<std::string> serial_devices(const std::string& dir) {
  std::vector<std::string> found;
  for (const char* pattern : kSerialPatterns) {
    const std::string wanted = dir + "/" + pattern;
    glob_t g{};
    if (glob(wanted.c_str(), GLOB_NOSORT, nullptr, &g) == 0) {
      std::vector<std::string> kind(g.gl_pathv, g.gl_pathv + g.gl_pathc);
      std::sort(kind.begin(), kind.end(), [](const std::string& a, const std::string& b) {
        return strverscmp(a.c_str(), b.c_str()) < 0;
      });
      found.insert(found.end(), kind.begin(), kind.end());
    }
    globfree(&g);
  }
  return found;
}

void list_serial_devices(Text& text, const std::string& dir) {
  const std::vector<std::string> found = serial_devices(dir);
  if (found.empty()) {
    text.add("; no serial devices in %s", dir.c_str());
    return;
  }
  text.add("; serial devices here:");
  // Room is kept for the count of those left out.
  constexpr size_t kTail = 24;
  size_t shown = 0;
  for (const std::string& name : found) {
    if (shown == kListedDevices || name.size() + 2 + kTail > text.room()) break;
    text.add("%s %s", shown ? "," : "", name.c_str());
    ++shown;
  }
  if (shown < found.size()) text.add(" (and %zu more)", found.size() - shown);
}

// Names from the local account files, read directly: the name services
// would load shared libraries, which a statically linked program must not
// (and a device's group is a local one). `pick` gives the name of an entry
// that matches, else null; without one the number stands.
template <typename Entry, typename Pick>
std::string account_name(const char* path, Entry* (*next)(FILE*), Pick pick, std::string number) {
  if (FILE* f = std::fopen(path, "re")) {
    while (const Entry* e = next(f))
      if (const char* name = pick(*e)) {
        number = name;
        break;
      }
    std::fclose(f);
  }
  return number;
}

std::string group_name(gid_t gid) {
  return account_name<group>(
      "/etc/group", fgetgrent, [gid](const group& g) { return g.gr_gid == gid ? g.gr_name : nullptr; },
      std::to_string(gid));
}

std::string user_name(uid_t uid) {
  return account_name<passwd>(
      "/etc/passwd", fgetpwent, [uid](const passwd& p) { return p.pw_uid == uid ? p.pw_name : nullptr; },
      std::to_string(uid));
}

// Joining the device's group helps only when that group may read and write
// it; group root is no group to hand out.
void permission_advice(Text& text, const char* path) {
  struct stat st{};
  if (stat(path, &st) != 0) return;  // a directory on the way refused us
  const std::string group = group_name(st.st_gid);
  const bool group_rw = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  if (group_rw && st.st_gid != 0) {
    text.add("; the device belongs to group %s: join it (sudo usermod -aG %s $USER) and log in again",
             group.c_str(), group.c_str());
  } else {
    text.add("; the device belongs to user %s and group %s, mode %04o", user_name(st.st_uid).c_str(),
             group.c_str(), unsigned(st.st_mode & 07777));
  }
}

}  // namespace

void describe_open_failure(const char* path, int err, const char* dev_dir, char* out,
                           size_t size) {
  Text text(out, size);
  text.add("%s: %s", path, std::strerror(err));
  if (err == EACCES || err == EPERM) {
    permission_advice(text, path);
  } else if (err == ENOENT || err == ENODEV || err == ENXIO) {
    list_serial_devices(text, dev_dir);
  }
}

std::string serial_dir() {
  std::lock_guard<std::mutex> g(dir_lock);
  return dir_setting;
}

namespace {

// Whether process `pid` has a descriptor on the character device `rdev`.
bool holds_device(const std::string& pid, dev_t rdev) {
  const std::string dir = "/proc/" + pid + "/fd";
  DIR* fds = opendir(dir.c_str());
  if (fds == nullptr) return false;  // gone, or not ours to look at
  bool found = false;
  while (const dirent* entry = readdir(fds)) {
    if (entry->d_name[0] == '.') continue;
    struct stat st{};
    // Follows the link to what is open, so any path to the device matches.
    if (stat((dir + "/" + entry->d_name).c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
        st.st_rdev == rdev) {
      found = true;
      break;
    }
  }
  closedir(fds);
  return found;
}

}  // namespace

std::string find_line_holder(int fd) {
  struct stat own{};
  if (fstat(fd, &own) != 0 || !S_ISCHR(own.st_mode)) return "";
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return "";
  const long self = static_cast<long>(getpid());
  std::string holder;
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0' || pid == self) continue;
    if (!holds_device(entry->d_name, own.st_rdev)) continue;
    std::string name;
    std::ifstream comm("/proc/" + std::string(entry->d_name) + "/comm");
    std::getline(comm, name);
    holder = (name.empty() ? std::string("another program") : name) + " (pid " + std::to_string(pid) + ")";
    break;
  }
  closedir(proc);
  return holder;
}

}  // namespace pcx

int16_t pc_set_serial_dir(const char* dir) {
  if (dir && std::strlen(dir) >= PC_DEVICE_PATH_MAX) return -1;
  std::lock_guard<std::mutex> g(pcx::dir_lock);
  pcx::dir_setting = dir ? dir : "/dev";
  return 0;
}
