// Lines held exclusively, and reasons a user can act on when a device does
// not open. Devices and pseudo-terminal links live in the test's own
// temporary directory.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/pc/line_errors.h"
#include "tests/platform/pc_testing.h"
#include "tests/support/line_holder.h"
#include "tests/support/temp_dir.h"

namespace {

class LineErrorsTest : public pctest::PcTest {
 protected:
  void SetUp() override {
    PcTest::SetUp();
    // The lists in the messages come from this directory, so the results don't depend on the
    // devices of the machine that runs the tests.
    ASSERT_EQ(pc_set_serial_dir(dev.path().c_str()), 0);
  }
  // An empty file standing in for a device node.
  void touch(const std::string& name) {
    // A name may contain directories, as "serial/by-id/..." does, and those have to exist before
    // the file can be made.
    std::filesystem::create_directories(std::filesystem::path(dev.file(name)).parent_path());
    std::ofstream(dev.file(name)).put('\0');
  }
  // The reason COM3 gives for `path` at its first register access.
  std::string reason_for(const std::string& path) {
    // Naming a device only records it; the read of the line status register on the next line makes
    // the attempt to open, and its reason can be fetched after that. EXPECT is used because ASSERT
    // can't stand in a function that returns a value.
    EXPECT_EQ(pc_com_set_device(3, path.c_str()), 0);
    inportb(0x3E8 + 5);
    return pc_com_open_error(3);
  }
  fdtest::TempDir dev{"/tmp/fddev"};
};

TEST_F(LineErrorsTest, MissingDeviceListsTheSerialDevicesThatExistInOrderOfKind) {
  // Given out of order to show the sorting: by kind first, then by number, so ttyS2 comes before
  // ttyS10 although it sorts after it as text. "tty1" and "console" are no serial devices and must
  // be missing from the list.
  for (const char* name : {"ttyS10", "ttyS2", "ttyS0", "ttyACM1", "ttyUSB0",
                           "serial/by-id/usb-Acme_GPS-if00", "tty1", "console"})
    touch(name);
  const std::string d = dev.path();
  EXPECT_EQ(reason_for(dev.file("ttyUSB3")),
            d + "/ttyUSB3: No such file or directory; serial devices here: " + d + "/ttyS0, " + d +
                "/ttyS2, " + d + "/ttyS10, " + d + "/ttyUSB0, " + d + "/ttyACM1, " + d +
                "/serial/by-id/usb-Acme_GPS-if00");
}

TEST_F(LineErrorsTest, ALongListIsCutWithTheCountLeftOut) {
  for (int i = 0; i < 20; ++i) touch("ttyS" + std::to_string(i));
  std::string expected = dev.file("gps") + ": No such file or directory; serial devices here:";
  // Twelve of the twenty names are listed, ttyS0 to ttyS11, which leaves the 8 in the closing
  // note.
  for (int i = 0; i < 12; ++i) expected += (i ? ", " : " ") + dev.file("ttyS" + std::to_string(i));
  EXPECT_EQ(reason_for(dev.file("gps")), expected + " (and 8 more)");
}

TEST_F(LineErrorsTest, NoSerialDevicesAtAllIsSaid) {
  EXPECT_EQ(reason_for(dev.file("ttyUSB0")),
            dev.file("ttyUSB0") + ": No such file or directory; no serial devices in " + dev.path());
}

// Falls back to the number when the system has no group with this id, so the expected text fits
// either kind of machine.
std::string group_of(gid_t gid) {
  const group* g = getgrgid(gid);
  return g ? g->gr_name : std::to_string(gid);
}

struct PermissionCase {
  const char* legend;
  gid_t gid;
  mode_t mode;
  std::string advice;  // after "<path>: Permission denied"
};

// Root opens any device, so the reason is asked for directly with the
// error a user would get.
TEST_F(LineErrorsTest, PermissionErrorNamesTheGroupToJoinWhereJoiningHelps) {
  const gid_t g = 4242;
  const std::string name = group_of(g);
  // Joining is advised in the first row alone. With 0640 a member still could not write, and for
  // group root no advice to join is given, so those two rows state owner, group and mode instead.
  const PermissionCase cases[] = {
      {"group may read and write", g, 0660,
       "; the device belongs to group " + name + ": join it (sudo usermod -aG " + name +
           " $USER) and log in again"},
      {"group may only read", g, 0640,
       "; the device belongs to user root and group " + name + ", mode 0640"},
      {"group root", 0, 0660, "; the device belongs to user root and group root, mode 0660"},
  };
  for (const PermissionCase& c : cases) {
    SCOPED_TRACE(c.legend);
    const std::string path = dev.file("ttyUSB0");
    touch("ttyUSB0");
    // Giving a file to user 0 and to a group one is not in takes root's rights; without them the
    // test stops here.
    ASSERT_EQ(chown(path.c_str(), 0, c.gid), 0);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    char out[PC_OPEN_ERROR_MAX];
    pcx::describe_open_failure(path.c_str(), EACCES, dev.path().c_str(), out, sizeof out);
    EXPECT_EQ(out, path + ": Permission denied" + c.advice);
  }
  char out[PC_OPEN_ERROR_MAX];
  // Nothing exists at this path, so there is no owner or mode to report and the text ends after
  // the error.
  const std::string beyond = dev.file("locked/ttyUSB0");
  pcx::describe_open_failure(beyond.c_str(), EACCES, dev.path().c_str(), out, sizeof out);
  EXPECT_EQ(out, beyond + ": Permission denied") << "a directory on the way refused";
}

TEST_F(LineErrorsTest, ReasonIsCutToItsBufferAndStaysTerminated) {
  touch("ttyS0");
  // Room for 23 characters and the terminator. The path takes 22, so the result ends right after
  // the colon.
  char out[24];
  pcx::describe_open_failure("/very/long/path/to/gps", ENOENT, dev.path().c_str(), out, sizeof out);
  EXPECT_EQ(std::string(out), std::string("/very/long/path/to/gps: No").substr(0, sizeof out - 1));
}

// A pseudo-terminal reached through a link in the test's directory.
class BusyLineTest : public LineErrorsTest {
 protected:
  void SetUp() override {
    LineErrorsTest::SetUp();
    master = pctest::pty_master();
    ASSERT_GE(master, 0);
    // The slave's name is chosen by the system; the link gives it a fixed name in the test's
    // directory.
    ASSERT_EQ(symlink(ptsname(master), path.c_str()), 0);
  }
  void TearDown() override {
    LineErrorsTest::TearDown();  // closes the lines before the master goes
    // Runs even when SetUp failed, and then there may be no master to close.
    if (master >= 0) close(master);
  }
  // Another program's descriptor of the line.
  int open_elsewhere() { return open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK); }
  static int exclusive(int fd) {
    // Starts at -1 so that a call that fails to fill it in doesn't look like "not exclusive".
    int on = -1;
    EXPECT_EQ(ioctl(fd, TIOCGEXCL, &on), 0);
    return on;
  }
  int master = -1;
  // Can use `dev` because the base class's members are constructed before this one.
  std::string path = dev.file("gps");
};

TEST_F(BusyLineTest, AnOpenLineIsLockedAndExclusiveUntilItIsClosed) {
  ASSERT_EQ(pc_com_set_device(1, path.c_str()), 0);
  inportb(0x3F8 + 5);
  ASSERT_STREQ(pc_com_open_error(1), "");
  const int other = open_elsewhere();  // root passes TIOCEXCL
  ASSERT_GE(other, 0);
  EXPECT_NE(exclusive(other), 0);
  // The lock belongs to the open file and not to the process, so a second open conflicts with it
  // even within this one program.
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);

  // An empty path disconnects the port, which must clear the exclusive flag and drop the lock. The
  // flag is set on the terminal itself, so it is looked up through the other descriptor.
  ASSERT_EQ(pc_com_set_device(1, ""), 0);  // closes the line
  EXPECT_EQ(exclusive(other), 0) << "the next program may open it";
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  close(other);
}

TEST_F(BusyLineTest, ALineAnotherProgramHoldsIsRefusedAndTheUartStillWorks) {
  const int other = open_elsewhere();
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(reason_for(path), path + ": in use by another program");
  outportb(0x3E8, 'x');  // goes nowhere
  // Transmitter empty and nothing received, even after a byte was sent: a program waiting to send
  // doesn't get stuck on a refused line.
  EXPECT_EQ(inportb(0x3E8 + 5), 0x60);

  // Closing the last descriptor of that open file releases its lock. Naming the same path again
  // then makes a fresh attempt and clears the old reason.
  close(other);
  EXPECT_EQ(reason_for(path), "") << "free again";
}

// A program that neither locks the line nor holds it exclusively is found
// among the open descriptors, named, and left alone: its settings stay.
TEST_F(BusyLineTest, AnotherProcessThatHoldsTheLineIsNamedAndItsSettingsStay) {
  const fdtest::LineHolder holder(path);
  const int other = open_elsewhere();
  ASSERT_GE(other, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(other, &before), 0);
  EXPECT_EQ(reason_for(path), path + ": " + holder.named());
  termios after{};
  ASSERT_EQ(tcgetattr(other, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag) << "not put in raw mode";
  EXPECT_EQ(exclusive(other), 0);
  close(other);
  // Locked by it as well: still named.
  const int locked = open_elsewhere();
  ASSERT_GE(locked, 0);
  ASSERT_EQ(flock(locked, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(reason_for(path), path + ": " + holder.named());
  close(locked);
}

TEST_F(BusyLineTest, TwoPortsOnOneLineTheSecondIsRefused) {
  ASSERT_EQ(pc_com_set_device(1, path.c_str()), 0);
  inportb(0x3F8 + 5);
  ASSERT_STREQ(pc_com_open_error(1), "");
  // COM3 gets the same message although the holder is COM1 of this very program: the port that
  // opened the line first keeps it.
  EXPECT_EQ(reason_for(path), path + ": in use by another program");
}

}  // namespace
