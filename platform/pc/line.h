// The line side of the emulated COM ports: which device each COM port is
// wired to, and the in-memory line tests use in place of a device.
//
// COM1..COM4 are wired to /dev/ttyS0../dev/ttyS3 at program start; any
// other path (a USB adapter, a pseudo-terminal) can be named instead. A
// port's device is opened at the first access to its registers after it
// was named; what the driver programs (divisor, line control, DTR, RTS,
// break) becomes the device's line setting (termios raw mode, modem-control
// ioctls; ioctls a device does not support, as on a pseudo-terminal, are
// ignored). A device is held exclusively while open (TIOCEXCL, and an
// advisory lock that holds for root too), so a second program on the same
// line is refused instead of competing for its bytes. A device that cannot
// be opened leaves the UART working but unconnected (sent bytes vanish,
// nothing arrives) and keeps the reason. A tcp:// or gpsd:// path names a
// line on the network instead (line_net.h).
#pragma once

#include <cstddef>
#include <cstdint>

// Line setting as the UART's registers define it.
struct PcLineSettings {
  uint32_t baud;       // 115200 / divisor; 0 before a divisor was written
  uint8_t data_bits;   // 5..8
  uint8_t parity;      // 0 none, 1 odd, 2 even, 3 mark, 4 space
  uint8_t stop_bits;   // 1 or 2
  bool brk;            // break being sent
  bool dtr;
  bool rts;
};

// What a COM port's line side does. One object per port, static storage.
class LineBackend {
 public:
  virtual ~LineBackend() = default;
  // Opens the line. On failure returns false with a text such as
  // "/dev/ttyS1: Permission denied" in `error` (`size` bytes).
  virtual bool open(char* error, size_t size) = 0;
  virtual void close() = 0;
  // Makes `s` the line's setting.
  virtual void apply(const PcLineSettings& s) = 0;
  // The UART's input queue has room again. Called with the hardware lock
  // held: only wakes whatever moves the line's bytes.
  virtual void kick() = 0;
  // The UART queued bytes to send. Called without the hardware lock on the
  // thread that queued them, once its outermost port access (or line batch,
  // pc_line_batch_begin) ends; the line may write them on that thread.
  virtual void send() = 0;
  // Reading by another thread (pc_lines_claim): while `on`, the line's own
  // thread leaves input alone; input_fd gives the descriptor to wait on for
  // input (-1: none, or no room for it now) and read_input moves what is
  // there into the UART, taking its interrupts on the calling thread; it
  // returns true when it read all it could take, so more may be waiting.
  // input_generation changes whenever input_fd's number stands for another
  // open device than before (the line was opened again).
  virtual void serve_elsewhere(bool on) { (void)on; }
  virtual int input_fd() { return -1; }
  virtual bool read_input(short revents) {
    (void)revents;
    return false;
  }
  virtual uint32_t input_generation() const { return 0; }
};

// ---- reading the lines on the program's thread ----------------------------

// The calling thread takes over reading the lines' devices from their own
// threads: bytes that arrive while it waits (pc_wait, pc_idle) cost it one
// wake-up and no other thread one; their interrupts, and the receive work
// they raise, run on it, and so do the timer's due ticks (pc_timer_due),
// from a timerfd its waits watch beside the lines. Bytes that arrive while it is busy wait in the
// device until it waits again, so release before going away for long (into
// a child process, say). Both are idempotent; release on the claiming
// thread. pc_reset releases too.
void pc_lines_claim();
void pc_lines_release();
// Waits on the calling thread until one of the `count` (at most 4)
// descriptors `fds` is readable, a signal interrupts the wait, or
// `timeout_ms` passes (negative: no limit). On the claiming thread it also
// waits for the lines' input and returns once it has read some in. Returns
// the readable ones as bits (bit i: fds[i]); 0 for none.
inline constexpr int PC_WAIT_FDS_MAX = 4;
unsigned pc_wait(const int* fds, int count, int timeout_ms);

// A descriptor the program's loop waits on beside its own (a server's, say):
// `ready(context)` runs on the loop's thread when it is readable, and
// `pass(context)` (when not null) after each wake-up for news. fd -1: none.
struct PcLoopHook {
  int fd = -1;
  void (*ready)(void* context) = nullptr;
  void (*pass)(void* context) = nullptr;
  void* context = nullptr;
};

// A descriptor every wait of the calling thread watches beside its own
// (pc_wait, PcWaitSet, pc_idle): when it is readable `ready(context)` runs
// on that thread and the wait returns as for a signal (the stop signals'
// descriptor, so no thread waits for them). `pass` is not used. fd -1:
// none. pc_wait_watched gives it to a wait of the caller's own.
void pc_wait_watch(const PcLoopHook& hook);
const PcLoopHook& pc_wait_watched();

// The same wait for a loop that waits again and again on the same
// descriptors: they and the lines' input are registered with the kernel
// once, and a descriptor is looked at only when it has news. (Polling a
// terminal just after writing to it can sleep until the kernel has moved
// the written bytes: a wake-up for nothing, twice a pass in a loop that
// writes to its terminal and to its line.) The descriptors must stay open
// while the set lives; where the kernel cannot register one, the set waits
// as pc_wait does. One thread only.
class PcWaitSet {
 public:
  PcWaitSet(const int* fds, int count);
  ~PcWaitSet();
  PcWaitSet(const PcWaitSet&) = delete;
  PcWaitSet& operator=(const PcWaitSet&) = delete;
  // As pc_wait with the set's descriptors.
  unsigned wait(int timeout_ms);
  // Whether the last wait read input from a line.
  bool lines_read() const { return lines_read_; }

 private:
  static constexpr int kLines = 4;
  struct Registered {
    LineBackend* line = nullptr;
    int fd = -1;
    uint32_t generation = 0;
    bool more = false;  // its last read took all it could: look again
  };
  void follow_lines();

  int fds_[PC_WAIT_FDS_MAX] = {};
  int count_ = 0;
  int epoll_ = -1;  // -1: waits as pc_wait
  PcLoopHook watched_{};  // the thread's watched descriptor when the set was made
  int timer_fd_ = -1;     // the due ticks' timerfd while the lines are claimed
  Registered lines_[kLines];
  bool lines_read_ = false;
};

inline constexpr size_t PC_DEVICE_PATH_MAX = 256;
// Room for the path, the system's reason and the advice that follows it.
inline constexpr size_t PC_OPEN_ERROR_MAX = PC_DEVICE_PATH_MAX * 8;

// Wires COM port `com` (1..4) to the device at `path`; null puts the
// default /dev/ttyS<com-1> back; "" leaves the port unconnected. Closes the
// previous device; the new one opens at the next register access.
// Returns 0, or -1 when `com` is outside 1..4 or the path is longer than
// PC_DEVICE_PATH_MAX - 1 bytes (nothing changed).
int16_t pc_com_set_device(int com, const char* path);
// The path COM port `com` is wired to ("" when unconnected or in memory,
// null for a number outside 1..4).
const char* pc_com_device(int com);
// Why the last attempt to open COM port `com`'s device failed, as
// "<path>: <reason>"; "" when it did not fail (or was not tried), null for a
// number outside 1..4. The reason is the system's error text, or "in use by
// another program" when another program holds the line (lines are opened
// exclusively). Advice may follow: for a permission error the group that
// owns the device and how to join it, for a missing device the serial
// devices that do exist.
const char* pc_com_open_error(int com);
// How many times a device line came back, over all ports, since the program
// started. A device that hangs up, fails or vanishes is closed (its lock
// released) and its path opened again once a second (a symlink is followed
// anew each time); once it opens, held exclusively as before, it gets the
// UART's line setting and carries on, and this count goes up. Bytes sent
// while it is gone vanish. Any thread.
uint32_t pc_lines_reopened();
// The line setting COM port `com`'s UART has programmed and the bytes it
// has received from its line since the program started. False (nothing
// written) for a number outside 1..4. Any thread.
bool pc_com_status(int com, PcLineSettings* settings, uint64_t* received);
// The directory whose serial devices a missing device's reason lists:
// "/dev", another one for tests, null for "/dev" again. Returns 0, or -1
// when `dir` is longer than PC_DEVICE_PATH_MAX - 1 bytes (nothing changed).
int16_t pc_set_serial_dir(const char* dir);

// The test's end of an in-memory line.
class PcMemLine {
 public:
  // Bytes from the far end to the program: they reach the UART's receiver
  // one at a time, each raising its receive interrupt (taken on the calling
  // thread). Returns how many were accepted (all unless the line's input
  // queue of PC_MEM_LINE_QUEUE bytes is full, which happens only while the
  // receive interrupt cannot be taken).
  size_t write(const uint8_t* data, size_t n);
  size_t write(const char* text);  // zero-terminated
  // Takes up to `max` of the bytes the program sent, oldest first.
  size_t read(uint8_t* out, size_t max);
  // Bytes sent by the program and not yet read.
  size_t sent() const;
  // While held the UART's transmitter stays busy (nothing leaves it);
  // releasing makes it empty again and raises its interrupt.
  void hold_transmitter(bool hold);
  // The line setting the UART has programmed.
  PcLineSettings settings() const;

  int com = 0;  // set by pc_com_attach_memory
};

inline constexpr size_t PC_MEM_LINE_QUEUE = 4096;

// Wires COM port `com` (1..4) to a fresh in-memory line (empty queues) and
// returns the test's end; null for a number outside 1..4.
PcMemLine* pc_com_attach_memory(int com);
