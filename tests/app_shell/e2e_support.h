// Support for the end-to-end tests of the windowed program: a scratch
// directory, the simulator on a pseudo-terminal, and a tmux server with one
// 80x25 pane, keys sent with send-keys and the screen read with
// capture-pane. Shared by the test folders that drive the program.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>
#include <thread>

namespace e2e {

inline const std::string kBin = FIXDESK_BINARY_DIR;
inline const std::string kFixdesk = kBin + "/app/fixdesk";
inline const std::string kFixdesk6 = kBin + "/app/fixdesk6";
inline const std::string kSim = kBin + "/sim/fixdesk-sim";

inline std::string run(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

inline std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Polls `ready` every 50 ms until it holds or `seconds` pass.
inline bool waitUntil(const std::function<bool()>& ready, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ready();
}

inline void writeFile(const std::string& path, const std::string& text) {
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

inline std::string readFile(const std::string& path) {
  std::string out;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

// Where the monitor window's texts sit on the screen: the layout the build
// exports from the window's own (tests/support/monitor_layout.tsv, which
// the Python harness tests/support/term_harness reads too). Rows and
// columns count from 0, a width in cells.
struct Place {
  std::string name;
  int row = -1;
  int column = 0;
  int width = 0;
  std::string text;  // a label's or the title's
};
inline const std::vector<Place>& layout() {
  static const std::vector<Place> places = [] {
    std::vector<Place> out;
    const std::string file = readFile(kBin + "/tests/support/monitor_layout.tsv");
    std::size_t at = 0;
    while (at < file.size()) {
      std::size_t end = file.find('\n', at);
      if (end == std::string::npos) end = file.size();
      const std::string line = file.substr(at, end - at);
      at = end + 1;
      if (line.empty() || line[0] == '#') continue;
      std::vector<std::string> cols;
      for (std::size_t from = 0;;) {
        const std::size_t tab = line.find('\t', from);
        cols.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos) break;
        from = tab + 1;
      }
      if (cols.size() != 5) continue;
      out.push_back({cols[0], std::atoi(cols[1].c_str()), std::atoi(cols[2].c_str()), std::atoi(cols[3].c_str()),
                     cols[4]});
    }
    return out;
  }();
  return places;
}
// The place `name` ("latitude", "time_of_fix", "satellite_1.number", ...).
inline Place place(const std::string& name) {
  for (const Place& p : layout())
    if (p.name == name) return p;
  ADD_FAILURE() << "no place '" << name << "' in the exported layout";
  return {};
}
// `width` cells from `column` of row `row` of a captured screen (UTF-8:
// a cell is a character, not a byte), blanks past the row's end and the
// screen's (the capture leaves trailing blanks out).
inline std::string cells(const std::string& screen, int row, int column, int width) {
  std::size_t at = 0;
  for (int r = 0; r < row && at != std::string::npos; ++r) {
    at = screen.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  const std::string line = at == std::string::npos || row < 0 ? "" : screen.substr(at, screen.find('\n', at) - at);
  std::string out;
  int cell = -1, taken = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80 && ++cell >= column + width) break;
    if (cell >= column) {
      if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++taken;
      out += line[i];
    }
  }
  return out + std::string(static_cast<std::size_t>(std::max(0, width - taken)), ' ');
}
// The cells of the monitor window's place `name` on a captured screen.
inline std::string field(const std::string& screen, const std::string& name) {
  const Place p = place(name);
  return cells(screen, p.row, p.column, p.width);
}

// A scratch directory: the program's home (initialization data and
// configuration file) and the working directory of the run.
struct Scratch {
  std::string dir;
  Scratch() {
    char t[] = "/tmp/fd_e2e_XXXXXX";
    dir = mkdtemp(t);
  }
  ~Scratch() { run("rm -rf " + quote(dir)); }
};

// The simulator on a pseudo-terminal, linked at `link`.
class Simulator {
 public:
  Simulator(const std::string& link, const std::string& args) : link_{link} {
    pid_ = fork();
    if (pid_ == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      const std::string cmd = "exec " + quote(kSim) + " --link " + quote(link) + " " + args;
      execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    struct stat st{};
    waitUntil([&] { return lstat(link.c_str(), &st) == 0; }, 5);
  }
  ~Simulator() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status;
      waitpid(pid_, &status, 0);
    }
  }

 private:
  std::string link_;
  pid_t pid_ = -1;
};

// The state letter of process `pid` from /proc ('\0' when there is none).
inline char processState(pid_t pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '\0' : stat[close + 2];
}
// Running, not only a zombie waiting to be reaped.
inline bool alive(pid_t pid) {
  const char state = processState(pid);
  return state != '\0' && state != 'Z' && state != 'X';
}
// The processes whose parent is `parent`.
inline std::vector<pid_t> childrenOf(pid_t parent) {
  std::vector<pid_t> children;
  if (parent <= 0) return children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // ") S ppid ...": the parent follows the state.
    if (std::atoi(stat.c_str() + std::min(close + 4, stat.size())) == parent) children.push_back(pid);
  }
  closedir(proc);
  return children;
}

// A pseudo-terminal nobody answers on: the program's sensor line (its
// start-up then waits behind the notice for long), or its terminal (read by
// the test, or never).
class SilentPty {
 public:
  SilentPty() : master_{posix_openpt(O_RDWR | O_NOCTTY)} {
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) path_ = ptsname(master_);
  }
  ~SilentPty() {
    if (master_ >= 0) close(master_);
  }
  SilentPty(const SilentPty&) = delete;
  SilentPty& operator=(const SilentPty&) = delete;
  int master() const { return master_; }
  const std::string& path() const { return path_; }

 private:
  int master_;
  std::string path_;
};

// Starts `argv` with `envp` in `dir` on `terminal` (its controlling
// terminal, sized `size`), `line` closed in it; the child's process id.
inline pid_t spawnOnTerminal(const SilentPty& terminal, const SilentPty& line, const std::vector<char*>& argv,
                             const std::vector<char*>& envp, const std::string& dir, const winsize& size) {
  const pid_t pid = fork();
  if (pid == 0) {  // only async-signal-safe calls until the exec
    setsid();
    const int slave = open(terminal.path().c_str(), O_RDWR);
    if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0 || ioctl(slave, TIOCSWINSZ, &size) != 0) _exit(127);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    close(terminal.master());
    close(line.master());
    if (chdir(dir.c_str()) != 0) _exit(127);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

// One tmux server with one 80x25 pane running `command`.
class Terminal {
 public:
  Terminal(const std::string& dir, const std::string& command) {
    static int serial = 0;  // one server per terminal, also within one process
    socket_ = "fd_e2e_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
    char log[] = "/tmp/fd_pane_XXXXXX";
    const int fd = mkstemp(log);
    if (fd >= 0) close(fd);
    log_ = log;
    // The command waits at a gate (a named pipe) until the log is attached,
    // so its first bytes are in it too (as tests/support/term_harness does).
    const std::string gate = log_ + ".gate";
    mkfifo(gate.c_str(), 0600);
    const std::string pane = "read _ <" + quote(gate) + "; rm -f " + quote(gate) + "; cd " + quote(dir) +
                             " && TERM=tmux-256color FIXDESK_HOME=" + quote(dir) + " SHELL=/bin/sh " + command +
                             "; echo EXITED rc=$?; sleep 600";
    run(tmux() + " new-session -d -s T -x 80 -y 25 " + quote(pane));
    run(tmux() + " pipe-pane -t T " + quote("exec cat >>" + quote(log_)));
    waitUntil(
        [&] {
          const int g = open(gate.c_str(), O_WRONLY | O_NONBLOCK);  // fails until the pane's shell reads
          if (g < 0) return false;
          const bool said = write(g, "\n", 1) == 1;
          close(g);
          return said;
        },
        10);
  }
  // The hang-up ends the program as Alt-X does, and it still writes its
  // files: wait for it, so nothing is written into a scratch directory
  // while that is being removed.
  // A program that does not end is a fault of its own (one spun at full
  // speed long after its test): it fails the test and is killed.
  ~Terminal() {
    const std::vector<pid_t> programs = childrenOf(panePid());
    run(tmux() + " kill-server 2>/dev/null");
    unlink((log_ + ".gate").c_str());
    const bool ended = waitUntil(
        [&] {
          for (pid_t pid : programs)
            if (alive(pid)) return false;
          return true;
        },
        20);
    unlink(log_.c_str());
    if (ended) return;
    ADD_FAILURE() << "the program did not end on the hang-up";
    for (pid_t pid : programs)
      if (alive(pid)) kill(pid, SIGKILL);
  }

  void keys(const std::string& k) { run(tmux() + " send-keys -t T " + k); }
  // The terminal's new size, as when its window is resized.
  void resize(int columns, int rows) {
    run(tmux() + " resize-window -t T -x " + std::to_string(columns) + " -y " + std::to_string(rows));
  }
  // "--": a text that begins with '-' is typed, not taken as an option.
  void text(const std::string& t) { run(tmux() + " send-keys -t T -l -- " + quote(t)); }
  // A tmux format of the pane ("#{mouse_any_flag}", ...), without the line end.
  std::string display(const std::string& format) {
    std::string out = run(tmux() + " display-message -p -t T " + quote(format));
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  std::string screen(bool colours = false) {
    return run(tmux() + " capture-pane -p " + (colours ? "-e " : "") + "-t T");
  }
  // Every write to the pane since it started, escape sequences
  // and all: a text that stood only briefly is still in it (a text drawn
  // over another may be written only where the two differ).
  std::string written() const { return readFile(log_); }
  // How often `what` was written.
  std::size_t timesWritten(const std::string& what) const {
    const std::string log = written();
    std::size_t n = 0;
    for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + what.size())) ++n;
    return n;
  }
  bool waitFor(const std::string& what, double seconds = 10) {
    return waitUntil([&] { return screen().find(what) != std::string::npos; }, seconds);
  }
  bool waitGone(const std::string& what, double seconds = 5) {
    return waitUntil([&] { return screen().find(what) == std::string::npos; }, seconds);
  }
  // F10 and Down: selects the menu bar (its title shows in other colours)
  // and drops the first menu. True once "About..." shows.
  bool openFirstMenu() {
    const std::string before = screen(true).substr(0, 40);
    keys("F10");
    if (!waitUntil([&] { return screen(true).substr(0, 40) != before; }, 5)) return false;
    keys("Down");
    return waitFor("About...");
  }
  // The cells of the monitor window's place `name` (see layout()).
  std::string field(const std::string& name) { return e2e::field(screen(), name); }
  // The screen line `row` (0-based).
  std::string line(int row) {
    const std::string s = screen();
    std::size_t at = 0;
    for (int r = 0; r < row && at != std::string::npos; ++r) {
      at = s.find('\n', at);
      if (at != std::string::npos) ++at;
    }
    if (at == std::string::npos) return {};
    return s.substr(at, s.find('\n', at) - at);
  }

 private:
  std::string tmux() const { return "tmux -L " + socket_; }
  pid_t panePid() { return static_cast<pid_t>(std::atoi(run(tmux() + " list-panes -F '#{pane_pid}'").c_str())); }
  std::string socket_;
  std::string log_;
};

}  // namespace e2e
