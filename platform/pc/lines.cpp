// Which line each COM port is wired to: a device path (opened at the first
// register access after it was named), an in-memory line, or nothing.
#include <poll.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/pc/line.h"
#include "platform/pc/line_net.h"
#include "platform/pc/line_tty.h"
#include "platform/pc/pc_hw.h"

namespace pcx {
namespace {

enum class Kind { kDevice, kMemory, kNone };

// The in-memory line's own side: nothing to open or program; the test's
// end reads the UART's queues directly.
class MemoryLine : public LineBackend {
 public:
  bool open(char*, size_t) override { return true; }
  void close() override {}
  void apply(const PcLineSettings&) override {}
  void kick() override {}
  void send() override {}
};

struct Wiring {
  // A port nobody has named starts as a device, so its first use opens the default path.
  Kind kind = Kind::kDevice;
  char path[PC_DEVICE_PATH_MAX] = {};
  char error[PC_OPEN_ERROR_MAX] = {};
  std::atomic<bool> tried{false};  // the device was opened or failed to
  std::mutex mutex;                // naming and opening
  TtyLine tty;
  NetLine net;  // a path naming a network line
  MemoryLine memory;
  // The choice follows the current text of path, so a line has to be closed before path is
  // rewritten; otherwise later calls could go to the other object.
  TtyLine& device() { return pc_is_net_path(path) ? net : tty; }
};

Wiring wirings[kComPorts];

// Reading of the lines' input by one thread (pc_lines_claim).
std::atomic<bool> claimed{false};
thread_local bool claimer = false;

void set_path(Wiring& w, int com, const char* path) {
  if (path)
    std::snprintf(w.path, sizeof w.path, "%s", path);
  else
    std::snprintf(w.path, sizeof w.path, "/dev/ttyS%d", com - 1);
}

// Call with w.mutex held. Leaves the port unconnected.
void unwire(Wiring& w, int com) {
  {
    // The UART loses its line before anything is closed, so code that looks the line up under this
    // lock finds none. The lock is dropped again before the closes, because close() joins a thread
    // that takes the same lock on each pass.
    std::lock_guard<pcx::HwLock> g(hw_lock());
    uart(com).line = nullptr;
  }
  // Both are closed without asking which one was in use: close() returns at once when its thread
  // was never started.
  w.tty.close();
  w.net.close();
  w.error[0] = 0;
  w.tried.store(false, std::memory_order_release);
}

// Defaults are filled in on first use: COMn is /dev/ttyS<n-1>.
// A function-local static, not call_once: every register access comes
// here, and its guard is one load once filled.
Wiring& wiring(int com) {
  static const bool filled = [] {
    for (int c = 1; c <= kComPorts; ++c) set_path(wirings[c - 1], c, nullptr);
    return true;
  }();
  static_cast<void>(filled);
  return wirings[com - 1];
}

bool valid(int com) { return com >= 1 && com <= kComPorts; }

}  // namespace

// The first check keeps the usual register access free of the mutex. The second, under the mutex,
// stops two threads that both saw false from opening the device twice.
void line_ensure(int com) {
  Wiring& w = wiring(com);
  if (w.tried.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> g(w.mutex);
  if (w.tried.load(std::memory_order_relaxed)) return;
  if (w.kind == Kind::kDevice) {
    TtyLine& line = w.device();
    // bind() keeps the pointer, not a copy, and the line's thread reopens the device through it,
    // so w.path must stay unchanged until unwire() has closed the line.
    line.bind(com, w.path);
    if (line.open(w.error, sizeof w.error)) {
      {
        std::lock_guard<pcx::HwLock> h(hw_lock());
        Uart& u = uart(com);
        u.line = &line;
        u.applied = PcLineSettings{};
        u.line->apply(uart_settings(u));
      }
      // Outside the hardware lock: this waits for the line's thread, whose
      // every pass begins by taking it.
      if (claimed.load()) line.serve_elsewhere(true);
    }
  }
  // Set after a failed open too: the port then stays without a line, its reason in w.error, and is
  // not tried again until unwire() clears the flag. The release store makes the wiring and error
  // text visible to a thread that reads true.
  w.tried.store(true, std::memory_order_release);
}

bool lines_claimed_here() { return claimer; }

void lines_close_all_unconnected() {
  // Comes before the loop because it takes each port's mutex itself and only reaches ports that
  // are still devices.
  pc_lines_release();
  for (int com = 1; com <= kComPorts; ++com) {
    Wiring& w = wiring(com);
    std::lock_guard<std::mutex> g(w.mutex);
    unwire(w, com);
    w.kind = Kind::kNone;
    w.path[0] = 0;
  }
}

}  // namespace pcx

using namespace pcx;

// The open device lines, each told whether another thread reads it.
void serve_all(bool elsewhere) {
  for (int com = 1; com <= kComPorts; ++com) {
    Wiring& w = wiring(com);
    std::lock_guard<std::mutex> g(w.mutex);
    // An empty error together with tried means that the open succeeded.
    if (w.kind == Kind::kDevice && w.tried.load() && w.error[0] == '\0') w.device().serve_elsewhere(elsewhere);
  }
}

void pc_lines_claim() {
  if (claimer) return;
  claimer = true;
  // Set before the open lines are told. A line being opened at this moment either finishes first
  // and is reached by serve_all, or takes its mutex later and sees the flag in line_ensure.
  claimed.store(true);
  serve_all(true);
  timer_serve_elsewhere(true);
}

void pc_lines_release() {
  if (!claimer) return;
  claimer = false;
  claimed.store(false);
  timer_serve_elsewhere(false);
  serve_all(false);
}

void pcx::line_inputs(LineInput (&out)[kComPorts]) {
  for (int com = 1; com <= kComPorts; ++com) {
    LineBackend* line;
    {
      std::lock_guard<pcx::HwLock> g(hw_lock());
      line = uart(com).line;
    }
    LineInput& in = out[com - 1];
    in.line = line;
    // Asked outside the hardware lock, which input_fd() takes itself. It gives -1 for a dead
    // device or a full input queue.
    in.fd = line ? line->input_fd() : -1;
    in.generation = line ? line->input_generation() : 0;
  }
}

namespace {
thread_local PcLoopHook watched;
}  // namespace

void pc_wait_watch(const PcLoopHook& hook) { watched = hook; }
const PcLoopHook& pc_wait_watched() { return watched; }

unsigned pc_wait(const int* fds, int count, int timeout_ms) {
  // Room for the caller's descriptors, the watched one, the timer and one per COM port, so n
  // cannot pass the end once count is clipped.
  pollfd p[PC_WAIT_FDS_MAX + 2 + kComPorts];
  LineBackend* reads[PC_WAIT_FDS_MAX + 2 + kComPorts] = {};
  if (count > PC_WAIT_FDS_MAX) count = PC_WAIT_FDS_MAX;
  int n = 0;
  for (; n < count; ++n) p[n] = {fds[n], POLLIN, 0};
  const int watch_at = watched.fd >= 0 ? n : -1;
  if (watch_at >= 0) p[n++] = {watched.fd, POLLIN, 0};
  const int tick_fd = claimer ? timer_fd() : -1;  // the due ticks are this thread's
  const int timer_at = tick_fd >= 0 ? n : -1;
  if (timer_at >= 0) p[n++] = {tick_fd, POLLIN, 0};
  if (claimer) {
    LineInput inputs[kComPorts];
    line_inputs(inputs);
    for (const LineInput& in : inputs) {
      // Leaving out a line whose queue is full keeps poll from returning at once, again and again,
      // for bytes that cannot be taken.
      if (in.fd < 0) continue;
      reads[n] = in.line;
      p[n++] = {in.fd, POLLIN, 0};
    }
  }
  if (poll(p, nfds_t(n), timeout_ms) <= 0) return 0;
  unsigned ready = 0;
  for (int i = 0; i < n; ++i) {
    // Hang-ups and errors are passed on as well, since read_input() is what marks the device dead.
    if (reads[i] && p[i].revents) reads[i]->read_input(p[i].revents);
    // Bit i stands for fds[i]: input on fds[0] and fds[2] gives 1 | 4 = 5. A hang-up without
    // POLLIN sets no bit, and lines, timer and watch are never reported.
    if (i < count && (p[i].revents & POLLIN)) ready |= 1u << i;
  }
  if (timer_at >= 0 && p[timer_at].revents) timer_fd_ready();
  if (watch_at >= 0 && p[watch_at].revents && watched.ready) watched.ready(watched.context);
  return ready;
}

int16_t pc_com_set_device(int com, const char* path) {
  // A path of exactly PC_DEVICE_PATH_MAX characters is refused, as its terminating null would not
  // fit. The port keeps its present wiring on failure.
  if (!valid(com) || (path && std::strlen(path) >= PC_DEVICE_PATH_MAX)) return -1;
  Wiring& w = wiring(com);
  std::lock_guard<std::mutex> g(w.mutex);
  unwire(w, com);
  // An empty path disconnects the port, while a null one restores the default, such as /dev/ttyS0
  // for COM1.
  w.kind = (path && !*path) ? Kind::kNone : Kind::kDevice;
  set_path(w, com, path);
  return 0;
}

const char* pc_com_device(int com) {
  if (!valid(com)) return nullptr;
  Wiring& w = wiring(com);
  return w.kind == Kind::kDevice ? w.path : "";
}

uint32_t pc_lines_reopened() {
  uint32_t n = 0;
  for (int com = 1; com <= kComPorts; ++com) n += wiring(com).tty.reopens() + wiring(com).net.reopens();
  return n;
}

const char* pc_com_open_error(int com) {
  if (!valid(com)) return nullptr;
  Wiring& w = wiring(com);
  return w.tried.load(std::memory_order_acquire) ? w.error : "";
}

PcMemLine* pc_com_attach_memory(int com) {
  static PcMemLine ends[kComPorts];
  if (!valid(com)) return nullptr;
  Wiring& w = wiring(com);
  std::lock_guard<std::mutex> g(w.mutex);
  unwire(w, com);
  w.kind = Kind::kMemory;
  w.path[0] = 0;
  {
    std::lock_guard<pcx::HwLock> h(hw_lock());
    Uart& u = uart(com);
    // Bytes left from the earlier line are discarded, so the memory end starts with empty queues
    // and a transmitter that is not held.
    u.rxq.clear();
    u.txq.clear();
    uart_hold(u, false);
    u.line = &w.memory;
  }
  w.tried.store(true, std::memory_order_release);
  ends[com - 1].com = com;
  return &ends[com - 1];
}

size_t PcMemLine::write(const uint8_t* data, size_t n) { return uart_rx_arrive(uart(com), data, n); }

size_t PcMemLine::write(const char* text) {
  return write(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

size_t PcMemLine::read(uint8_t* out, size_t max) {
  size_t k;
  {
    std::lock_guard<pcx::HwLock> g(hw_lock());
    k = uart_tx_pop(uart(com), out, max);
  }
  // Popping bytes may have emptied the transmitter and raised an interrupt, which is taken only
  // after the lock is released.
  take_pending();
  return k;
}

size_t PcMemLine::sent() const {
  std::lock_guard<pcx::HwLock> g(hw_lock());
  return uart(com).txq.count;
}

void PcMemLine::hold_transmitter(bool hold) {
  {
    std::lock_guard<pcx::HwLock> g(hw_lock());
    uart_hold(uart(com), hold);
  }
  take_pending();
}

PcLineSettings PcMemLine::settings() const {
  std::lock_guard<pcx::HwLock> g(hw_lock());
  return uart_settings(uart(com));
}

bool pc_com_status(int com, PcLineSettings* settings, uint64_t* received) {
  if (!valid(com)) return false;
  // One lock covers both reads, so the settings and the byte count belong to the same moment.
  std::lock_guard<pcx::HwLock> g(hw_lock());
  *settings = uart_settings(uart(com));
  *received = uart(com).received;
  return true;
}
