// A sensor's device that goes away and comes back: the line lets the gone
// pseudo-terminal go and opens its symlink again, held exclusively and set
// up as before, whichever thread reads the line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/comm/comm_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

using commtest::taken_so_far;

// Whether this process still has `path` open.
bool holds(const std::string& path) {
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code gone;
    if (std::filesystem::read_symlink(fd.path(), gone) == path) return true;
  }
  return false;
}

class ReopenTest : public commtest::CommTest {
 protected:
  void SetUp() override {
    CommTest::SetUp();
    link = dir.file("gps");
    master = new_pty();
    ASSERT_GE(master, 0);
    ASSERT_EQ(pc_com_set_device(2, link.c_str()), 0);
    ASSERT_EQ(gps_comm_open(2, standin::receive, &standin::receiver()), 2);
    pc_timer_start();  // bytes are fed as they arrive
  }
  void TearDown() override {
    pc_lines_release();
    pc_timer_stop();
    CommTest::TearDown();  // closes the device before the master goes
    if (master >= 0) close(master);
  }
  // A new pseudo-terminal with the link pointed at it (replaced at once, as
  // the simulator's link is).
  int new_pty() {
    const int m = pctest::pty_master();
    if (m < 0) return -1;
    slave = ptsname(m);
    const std::string next = link + ".new";
    std::filesystem::remove(next);
    if (symlink(slave.c_str(), next.c_str()) != 0 || std::rename(next.c_str(), link.c_str()) != 0)
      ADD_FAILURE() << "cannot point " << link << " at " << slave;
    return m;
  }
  // Waits (reading the line when this thread claimed it) until `done`, or
  // gives up after `seconds`.
  bool wait_until(const std::function<bool()>& done, int seconds = 10) {
    const auto give_up = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (Clock::now() > give_up) return false;
      pc_wait(nullptr, 0, 20);
    }
    return true;
  }
  std::string read_master(size_t n) {
    std::string got;
    wait_until([&] {
      pollfd p{master, POLLIN, 0};
      char buf[64];
      if (poll(&p, 1, 0) == 1)
        if (const ssize_t k = read(master, buf, sizeof buf); k > 0) got.append(buf, size_t(k));
      return got.size() >= n;
    });
    return got;
  }

  fdtest::TempDir dir{"/tmp/fdreopen"};
  std::string link, slave;
  int master = -1;
};

TEST_F(ReopenTest, AHungUpLineIsLetGoAndOpenedAgainThroughItsLinkAsBefore) {
  for (const bool claimed : {false, true}) {
    SCOPED_TRACE(claimed ? "the test's thread reads the line" : "the line's thread reads it");
    if (claimed) pc_lines_claim();
    const size_t before = taken_so_far();
    ASSERT_EQ(write(master, "ab", 2), 2);
    ASSERT_TRUE(wait_until([&] { return taken_so_far() == before + 2; }));
    const uint32_t reopens = pc_lines_reopened();

    const std::string old_slave = slave;
    close(master);  // the sensor hangs up
    master = -1;
    EXPECT_TRUE(wait_until([&] { return !holds(old_slave); })) << "the gone terminal stays open";
    EXPECT_EQ(gps_send_bytes(reinterpret_cast<const uint8_t*>("lost"), 4), 0) << "sent into nothing";
    EXPECT_EQ(pc_lines_reopened(), reopens);

    master = new_pty();  // a new sensor on the same link
    ASSERT_GE(master, 0);
    ASSERT_TRUE(wait_until([&] { return pc_lines_reopened() == reopens + 1; })) << "not opened again";

    // The new device has the line setting and is held exclusively.
    const int other = open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    termios t{};
    ASSERT_EQ(tcgetattr(other, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
    EXPECT_EQ(t.c_cflag & PARODD, tcflag_t(PARODD));
    EXPECT_EQ(t.c_lflag & ICANON, tcflag_t(0)) << "raw mode";
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "another program could lock it";
    EXPECT_EQ(errno, EWOULDBLOCK);
    close(other);

    // And the bytes flow again both ways.
    ASSERT_EQ(write(master, "cd", 2), 2);
    EXPECT_TRUE(wait_until([&] { return taken_so_far() == before + 4; }));
    EXPECT_EQ(rx().taken.substr(before), "abcd");
    EXPECT_EQ(gps_send_bytes(reinterpret_cast<const uint8_t*>("hi"), 2), 0);
    EXPECT_EQ(read_master(2), "hi");
    pc_lines_release();
  }
}

TEST_F(ReopenTest, AMissingLinkIsTriedUntilItIsThere) {
  const uint32_t reopens = pc_lines_reopened();
  const std::string old_slave = slave;
  close(master);
  master = -1;
  std::filesystem::remove(link);
  EXPECT_TRUE(wait_until([&] { return !holds(old_slave); }));
  EXPECT_EQ(pc_lines_reopened(), reopens);
  master = new_pty();
  ASSERT_GE(master, 0);
  ASSERT_TRUE(wait_until([&] { return pc_lines_reopened() == reopens + 1; }));
  ASSERT_EQ(write(master, "z", 1), 1);
  EXPECT_TRUE(wait_until([&] { return taken_so_far() == 1; }));
}

}  // namespace
