// Comm link with real threads: a pseudo-terminal as the sensor's device,
// and the timer thread running the tick work against the foreground.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/comm/comm_fixture.h"

namespace {

using commtest::CommTest;
using commtest::taken_so_far;
using Clock = std::chrono::steady_clock;

class PtyTest : public CommTest {
 protected:
  void SetUp() override {
    CommTest::SetUp();
    master = pctest::pty_master();
    ASSERT_GE(master, 0);
    slave_path = ptsname(master);
    ASSERT_EQ(pc_com_set_device(2, slave_path.c_str()), 0);
  }
  void TearDown() override {
    CommTest::TearDown();  // closes the device before the master goes
    if (master >= 0) close(master);
  }
  std::string read_master(size_t n) {
    std::string got;
    const auto give_up = Clock::now() + std::chrono::seconds(10);
    while (got.size() < n && Clock::now() < give_up) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 100) == 1) {
        char buf[64];
        const ssize_t k = read(master, buf, sizeof buf);
        if (k > 0) got.append(buf, size_t(k));
      }
    }
    return got;
  }
  int master = -1;
  std::string slave_path;
};

TEST_F(PtyTest, BytesCrossThePseudoTerminalAndTheLineIs9600EightOddOne) {
  ASSERT_EQ(gps_comm_open(2, standin::receive, &standin::receiver()), 2);
  EXPECT_STREQ(pc_com_open_error(2), "");
  gps_dtr_on();  // no modem lines on a pty: accepted
  gps_break_off();

  const int slave = open(slave_path.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios t{};
  ASSERT_EQ(tcgetattr(slave, &t), 0);
  close(slave);
  EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
  EXPECT_EQ(cfgetispeed(&t), speed_t(B9600));
  EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
  // The Linux pty driver forces CS8 and clears PARENB on every setting;
  // PARODD shows the odd parity asked for (the full mapping is tested on
  // tty_line_flags).
  EXPECT_EQ(t.c_cflag & PARODD, tcflag_t(PARODD));
  EXPECT_EQ(t.c_cflag & CSTOPB, tcflag_t(0));
  EXPECT_EQ(t.c_lflag & ICANON, tcflag_t(0)) << "raw mode";

  EXPECT_EQ(gps_send_bytes(reinterpret_cast<const uint8_t*>("hello"), 5), 0);
  EXPECT_EQ(read_master(5), "hello");

  ASSERT_EQ(write(master, "xyz", 3), 3);
  const auto give_up = Clock::now() + std::chrono::seconds(10);
  while (taken_so_far() < 3 && Clock::now() < give_up) {
    pc_timer_fire();
    pc_idle();
  }
  EXPECT_EQ(standin::receiver().taken, "xyz");
}

TEST_F(CommTest, TimerThreadTickWorkAndForegroundCriticalSectionsDoNotRace) {
  ASSERT_EQ(gps_comm_open(2, standin::receive, &standin::receiver()), 2);
  pc_timer_start();
  constexpr size_t kBytes = 300;
  std::thread sensor([&] {
    for (size_t i = 0; i < kBytes; ++i) {
      const uint8_t b = uint8_t('a' + i % 26);
      line->write(&b, 1);
    }
  });
  const auto give_up = Clock::now() + std::chrono::seconds(20);
  while (taken_so_far() < kBytes && Clock::now() < give_up) {
    gps_send_byte('.');  // foreground traffic meanwhile
    pc_idle();
  }
  sensor.join();
  pc_timer_stop();
  ASSERT_EQ(standin::receiver().taken.size(), kBytes);
  for (size_t i = 0; i < kBytes; ++i)
    ASSERT_EQ(standin::receiver().taken[i], char('a' + i % 26)) << i;
}

TEST_F(CommTest, WaitOnTheTimerThreadEndsOnReleaseOrTimeOut) {
  ASSERT_EQ(gps_comm_open(2, standin::receive, &standin::receiver()), 2);
  pc_timer_start();
  uint32_t flag = 0;
  gps_wait_arm(&flag);
  EXPECT_EQ(gps_wait_for(&flag, 2), -3);
  {
    const uint16_t f = gps_critical_enter();
    standin::receiver().release_on_r = &flag;
    gps_critical_leave(f);
  }
  std::thread sensor([&] { line->write("R"); });
  EXPECT_EQ(gps_wait_for(&flag, 2000), 0);
  sensor.join();
  pc_timer_stop();
  EXPECT_EQ(std::atomic_ref<uint32_t>(flag).load(), 0u);
}

}  // namespace

namespace {

std::thread::id fed_on;
void note_thread(uint8_t) { fed_on = std::this_thread::get_id(); }

TEST_F(PtyTest, ClaimingThreadReadsTheLineWhileItWaits) {
  ASSERT_EQ(gps_comm_open(2, standin::receive, &standin::receiver()), 2);
  pc_timer_start();  // bytes are fed as they arrive
  rx().on_byte = note_thread;
  pc_lines_claim();
  pc_lines_claim();
  ASSERT_EQ(write(master, "xyz", 3), 3);
  const auto give_up = Clock::now() + std::chrono::seconds(10);
  while (taken_so_far() < 3 && Clock::now() < give_up) pc_wait(nullptr, 0, 1000);
  EXPECT_EQ(rx().taken, "xyz");
  EXPECT_EQ(fed_on, std::this_thread::get_id()) << "the receive work ran on the waiting thread";

  // A blocking wait on the claiming thread reads the line too.
  uint32_t flag = 0;
  {
    const uint16_t f = gps_critical_enter();
    rx().release_on_r = &flag;
    gps_critical_leave(f);
  }
  gps_wait_arm(&flag);
  std::thread sensor([&] { EXPECT_EQ(write(master, "R", 1), 1); });
  EXPECT_EQ(gps_wait_for(&flag, 2000), 0);
  sensor.join();
  EXPECT_EQ(fed_on, std::this_thread::get_id());

  // Released, the line's own thread reads again.
  pc_lines_release();
  ASSERT_EQ(write(master, "ab", 2), 2);
  while (taken_so_far() < 6 && Clock::now() < give_up) pc_idle();
  pc_timer_stop();
  EXPECT_EQ(rx().taken, "xyzRab");
}

// A port first opened while the lines are claimed: its line's thread is
// told to leave the reading to the claimer, which must not wait for that
// thread while holding what the thread takes first.
TEST_F(PtyTest, APortOpenedAfterTheClaimOpensAndIsReadByTheClaimer) {
  pc_lines_claim();
  std::atomic<bool> opened{false};
  std::thread watchdog([&] {
    const auto give_up = Clock::now() + std::chrono::seconds(20);
    while (!opened.load() && Clock::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!opened.load()) {
      std::fprintf(stderr, "opening the port after the claim never returned\n");
      std::_Exit(1);
    }
  });
  const int16_t port = gps_comm_open(2, standin::receive, &standin::receiver());
  opened.store(true);
  watchdog.join();
  ASSERT_EQ(port, 2);
  pc_timer_start();
  ASSERT_EQ(write(master, "xyz", 3), 3);
  const auto give_up = Clock::now() + std::chrono::seconds(10);
  while (taken_so_far() < 3 && Clock::now() < give_up) pc_wait(nullptr, 0, 1000);
  pc_timer_stop();
  EXPECT_EQ(rx().taken, "xyz");
}

TEST_F(PtyTest, WaitReturnsWithTheReadableDescriptorsOrAtItsTimeOut) {
  int a[2], b[2];
  ASSERT_EQ(pipe(a), 0);
  ASSERT_EQ(pipe(b), 0);
  const int fds[] = {a[0], b[0]};
  EXPECT_EQ(pc_wait(fds, 2, 0), 0u);
  ASSERT_EQ(write(b[1], "k", 1), 1);
  EXPECT_EQ(pc_wait(fds, 2, 10000), 2u);
  ASSERT_EQ(write(a[1], "k", 1), 1);
  EXPECT_EQ(pc_wait(fds, 2, 10000), 3u);
  for (int fd : {a[0], a[1], b[0], b[1]}) close(fd);
}

// The loop's wait set: its own descriptors level-triggered, the line read
// on arrival, and a burst longer than one read still read to its end
// without new bytes to announce the rest.
TEST_F(PtyTest, WaitSetReportsItsDescriptorsAndReadsWholeBursts) {
  int a[2], b[2];
  ASSERT_EQ(pipe(a), 0);
  ASSERT_EQ(pipe(b), 0);
  {
    const int fds[] = {a[0], b[0]};
    PcWaitSet set(fds, 2);
    EXPECT_EQ(set.wait(0), 0u);
    ASSERT_EQ(write(b[1], "k", 1), 1);
    EXPECT_EQ(set.wait(10000), 2u);
    EXPECT_EQ(set.wait(10000), 2u) << "unread, so still readable";
    ASSERT_EQ(write(a[1], "k", 1), 1);
    EXPECT_EQ(set.wait(10000), 3u);
    char drain[4];
    ASSERT_EQ(read(a[0], drain, sizeof drain), 1);
    ASSERT_EQ(read(b[0], drain, sizeof drain), 1);

    ASSERT_EQ(gps_comm_open(2, standin::receive, &standin::receiver()), 2);
    pc_timer_start();
    pc_lines_claim();
    const std::string burst(1500, 'q');
    ASSERT_EQ(write(master, burst.data(), burst.size()), ssize_t(burst.size()));
    const auto give_up = Clock::now() + std::chrono::seconds(10);
    while (taken_so_far() < burst.size() && Clock::now() < give_up) EXPECT_EQ(set.wait(1000), 0u);
    EXPECT_EQ(rx().taken, burst);
    pc_lines_release();
    pc_timer_stop();
  }
  for (int fd : {a[0], a[1], b[0], b[1]}) close(fd);
}

}  // namespace
