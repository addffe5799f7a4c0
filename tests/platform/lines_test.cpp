// Wiring COM ports to devices, and the reasons a device does not open.
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "tests/platform/pc_testing.h"
#include "tests/support/temp_dir.h"

namespace {

class LinesTest : public pctest::PcTest {};

// Ports run from 1 to 4. A path of PC_DEVICE_PATH_MAX characters is already too long, and a
// refused call leaves the earlier wiring as it was.
TEST_F(LinesTest, NamingRejectsBadPortsAndOverlongPaths) {
  EXPECT_EQ(pc_com_set_device(0, "/dev/null"), -1);
  EXPECT_EQ(pc_com_set_device(5, "/dev/null"), -1);
  const std::string long_path(PC_DEVICE_PATH_MAX, 'a');
  EXPECT_EQ(pc_com_set_device(1, long_path.c_str()), -1);
  EXPECT_STREQ(pc_com_device(1), "") << "unchanged: unconnected after reset";
  EXPECT_EQ(pc_com_device(9), nullptr);
  EXPECT_EQ(pc_com_open_error(0), nullptr);
  EXPECT_EQ(pc_com_attach_memory(5), nullptr);

  // Null and the empty string differ: null wires the port to its default device, "" disconnects
  // it.
  EXPECT_EQ(pc_com_set_device(2, nullptr), 0);
  EXPECT_STREQ(pc_com_device(2), "/dev/ttyS1") << "the default";
  EXPECT_EQ(pc_com_set_device(2, ""), 0);
  EXPECT_STREQ(pc_com_device(2), "");
}

struct OpenCase {
  const char* legend;
  std::string path;
  std::string reason;
};

// Opening is put off until the first register access, so naming a bad device succeeds and the
// reason appears only after the inportb. 0x3E8 + 5 is COM3's line status register; 0x60 means
// transmitter empty and no data received, so a program polling it never hangs on a dead line.
TEST_F(LinesTest, DeviceThatDoesNotOpenKeepsItsReasonAndTheUartStillWorks) {
  const fdtest::TempDir dev("/tmp/fddev");
  ASSERT_EQ(pc_set_serial_dir(dev.path().c_str()), 0);
  // An ordinary file opens, but terminal calls on it fail with ENOTTY, which gives the second
  // reason below.
  const std::string file = std::string(FIXDESK_BINARY_DIR) + "/lines_test_not_a_tty";
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  const OpenCase cases[] = {
      {"missing", "/nonexistent/fixdesk-tty",
       "No such file or directory; no serial devices in " + dev.path()},
      {"not a terminal", file, "Inappropriate ioctl for device"},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.legend);
    // Both cases use port 3, so naming a device must also clear the reason left by the previous
    // one.
    ASSERT_EQ(pc_com_set_device(3, c.path.c_str()), 0);
    EXPECT_STREQ(pc_com_open_error(3), "") << "not tried before a register access";
    EXPECT_EQ(inportb(0x3E8 + 5), 0x60);
    EXPECT_EQ(pc_com_open_error(3), c.path + ": " + c.reason);
    outportb(0x3E8, 'x');  // goes nowhere
    EXPECT_EQ(inportb(0x3E8 + 5), 0x60);
  }
  std::remove(file.c_str());
}

TEST_F(LinesTest, UnconnectedPortOpensNothingAndReportsNothing) {
  EXPECT_EQ(inportb(0x2F8 + 5), 0x60);
  EXPECT_STREQ(pc_com_open_error(2), "");
}

}  // namespace

#include <termios.h>

#include "platform/pc/line_tty.h"

namespace {

// The settings read speed, data bits, parity (0 none, 1 odd, 2 even, 3 mark, 4 space) and stop
// bits; cflag holds just the bits that the test masks out.
struct FlagsCase {
  const char* legend;
  PcLineSettings s;
  tcflag_t cflag;
  speed_t speed;
};

// A thread's watched descriptor (the stop signals') ends every wait of
// that thread, its own descriptors' or none, with its callback run there.
TEST_F(LinesTest, AWatchedDescriptorEndsEveryWaitOfItsThread) {
  struct Watch {
    int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    int seen = 0;
    static void ready(void* self) {
      auto& w = *static_cast<Watch*>(self);
      uint64_t n;
      // Reading an eventfd sets its counter back to zero, so one poke counts once and the
      // descriptor does not end the next wait as well.
      if (read(w.fd, &n, sizeof n) == sizeof n) ++w.seen;
    }
    void poke() const {
      const uint64_t one = 1;
      ASSERT_EQ(write(fd, &one, sizeof one), ssize_t(sizeof one));
    }
  } watch;
  ASSERT_GE(watch.fd, 0);
  // The hook keeps a pointer to the local watch and its descriptor, so it has to be removed before
  // either goes away.
  pc_wait_watch(PcLoopHook{watch.fd, Watch::ready, nullptr, &watch});
  EXPECT_EQ(pc_wait_watched().fd, watch.fd);
  // Nothing ever writes to this one, so a wait on it can end only through the watched descriptor
  // or the timeout, and reports 0 ready.
  int other = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  const struct {
    const char* legend;
    void (*wait)(int other);
  } kWaits[] = {
      {"pc_wait on none", [](int) { pc_wait(nullptr, 0, 10000); }},
      {"pc_wait on its own", [](int fd) { EXPECT_EQ(pc_wait(&fd, 1, 10000), 0u); }},
      {"a wait set", [](int fd) {
         PcWaitSet waits(&fd, 1);
         EXPECT_EQ(waits.wait(10000), 0u);
       }},
  };
  for (const auto& w : kWaits) {
    const int before = watch.seen;
    // Poking before the wait loses nothing: the eventfd stays readable until the callback reads
    // it.
    watch.poke();
    const auto start = std::chrono::steady_clock::now();
    w.wait(other);
    EXPECT_EQ(watch.seen, before + 1) << w.legend;
    // The waits allow 10 s, so ending within 5 s shows that the poke ended them and not the
    // timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << w.legend;
  }
  // pc_idle wakes for it too (its longest sleep is a tick period, so the
  // callback having run is what shows it). The first returns at once for
  // interrupts of earlier tests this thread has not seen.
  pc_idle();
  const int before = watch.seen;
  watch.poke();
  pc_idle();
  EXPECT_EQ(watch.seen, before + 1) << "pc_idle";
  pc_wait_watch(PcLoopHook{});
  EXPECT_EQ(pc_wait_watched().fd, -1);
  close(other);
  close(watch.fd);
}

// Mark and space parity are PARENB with CMSPAR, and PARODD tells them apart: set for mark, clear
// for space. A speed without a termios constant takes the next lower one, so 7200 becomes B4800.
TEST(TtyLineFlags, LineSettingsBecomeTermiosFlags) {
  const FlagsCase cases[] = {
      {"9600 8 odd 1", {9600, 8, 1, 1, false, false, false}, CS8 | PARENB | PARODD, B9600},
      {"1200 7 even 2", {1200, 7, 2, 2, false, false, false}, CS7 | PARENB | CSTOPB, B1200},
      {"300 5 mark 1", {300, 5, 3, 1, false, false, false}, CS5 | PARENB | PARODD | CMSPAR, B300},
      {"57600 6 space 1", {57600, 6, 4, 1, false, false, false}, CS6 | PARENB | CMSPAR, B57600},
      {"7200 rounds down to 4800", {7200, 8, 0, 1, false, false, false}, CS8, B4800},
  };
  for (const FlagsCase& c : cases) {
    SCOPED_TRACE(c.legend);
    termios t{};
    // In the 7200 row, for example, CS5, PARENB and CSTOPB must all give way to plain CS8.
    t.c_cflag = CSTOPB | PARENB | CS5;  // old bits must go
    pcx::tty_line_flags(c.s, t);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB), c.cflag);
    EXPECT_EQ(cfgetospeed(&t), c.speed);
  }
}

}  // namespace
