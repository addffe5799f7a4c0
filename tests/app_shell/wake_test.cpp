// The event loop's wake-up: sent from other threads, coalesced until taken;
// and its wait, which a piece of a packet does not end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>

#include "app/base/loop_wait.h"
#include "tests/comm/comm_fixture.h"

namespace {

TEST(Wake, CoalescedUntilTakenAndSilentWhenRemoved) {
  EXPECT_FALSE(appWakeTake());
  appWake();  // before install: nothing
  EXPECT_FALSE(appWakeTake());

  appWakeInstall();
  std::thread other([] {
    appWake();
    appWake();  // already on its way: no second signal
  });
  other.join();
  EXPECT_TRUE(appWakeTake());
  EXPECT_FALSE(appWakeTake());
  appWake();
  EXPECT_TRUE(appWakeTake());

  appWakeRemove();
  std::thread late([] { appWake(); });
  late.join();
  EXPECT_FALSE(appWakeTake());
}

}  // namespace

namespace {

// 'P' stands for the byte that completes a packet.
std::atomic<uint32_t> packets{0};
uint32_t packetCount() { return packets.load(); }
void countPackets(uint8_t b) {
  if (b == 'P') packets.fetch_add(1);
}

class WaitTest : public commtest::CommTest {
 protected:
  void SetUp() override {
    CommTest::SetUp();
    master = pctest::pty_master();
    ASSERT_GE(master, 0);
    ASSERT_EQ(pc_com_set_device(2, ptsname(master)), 0);
    ASSERT_EQ(gps_comm_open(2, standin::receive, &standin::receiver()), 2);
    pc_timer_start();
    rx().on_byte = countPackets;
    appWakeInstall();
    // The wait also watches the terminal: here a pipe that stays quiet.
    ASSERT_EQ(pipe(keys), 0);
    saved_stdin = dup(STDIN_FILENO);
    ASSERT_EQ(dup2(keys[0], STDIN_FILENO), STDIN_FILENO);
  }
  void TearDown() override {
    if (saved_stdin >= 0) dup2(saved_stdin, STDIN_FILENO);
    for (int fd : {saved_stdin, keys[0], keys[1]})
      if (fd >= 0) close(fd);
    appWakeRemove();
    appWakeTake();
    pc_timer_stop();
    CommTest::TearDown();
    if (master >= 0) close(master);
  }
  // Writes `first`, and `second` once the waiting thread has read the first.
  void sendInTwo(const std::string& first, const std::string& second) {
    sensor = std::thread([this, first, second] {
      ASSERT_EQ(write(master, first.data(), first.size()), ssize_t(first.size()));
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (commtest::taken_so_far() < first.size() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::yield();
      ASSERT_EQ(write(master, second.data(), second.size()), ssize_t(second.size()));
    });
  }
  int master = -1;
  int keys[2] = {-1, -1};
  int saved_stdin = -1;
  std::thread sensor;
};

// The wait ends at the next second at the latest; a run that crossed one
// is tried again.
TEST_F(WaitTest, APieceOfAPacketDoesNotEndTheWaitAWholeOneDoes) {
  LoopWait timer;
  timer.start(packetCount);
  std::string seen;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::time_t before = std::time(nullptr);
    const size_t had = commtest::taken_so_far();
    sendInTwo("ab", "cP");
    timer.wait();
    const uint16_t f = gps_critical_enter();
    seen = rx().taken.substr(had);
    gps_critical_leave(f);
    sensor.join();
    while (commtest::taken_so_far() < had + 4) timer.wait();
    if (seen == "abcP" || std::time(nullptr) == before) break;
  }
  EXPECT_EQ(seen, "abcP");
  timer.stop();
}

// What ended the wait decides whether the toolkit gets a pass before the
// next idle pass: not for the sensor's news or a wake-up alone.
TEST_F(WaitTest, TellsWhetherItEndedForNewsAlone) {
  LoopWait timer;
  EXPECT_FALSE(timer.wait()) << "not started";
  timer.start(packetCount);
  enum class Cause { kPacket, kWakeUp, kKey, kTimeOut };
  const struct {
    const char* legend;
    Cause cause;
    bool news;
  } rows[] = {
      {"a whole packet", Cause::kPacket, true},
      {"a wake-up from another thread", Cause::kWakeUp, true},
      {"a key", Cause::kKey, false},
      {"the time-out", Cause::kTimeOut, false},
  };
  for (const auto& row : rows) {
    bool news = !row.news;
    // A run that crossed the second ended with the time-out: tried again.
    for (int attempt = 0; attempt < 3; ++attempt) {
      const std::time_t before = std::time(nullptr);
      const size_t had = commtest::taken_so_far();
      const bool key = row.cause == Cause::kKey;
      if (key) {
        ASSERT_EQ(write(keys[1], "k", 1), 1);
      }
      if (row.cause == Cause::kPacket) {
        ASSERT_EQ(write(master, "P", 1), 1);
      }
      if (row.cause == Cause::kWakeUp) std::thread([] { appWake(); }).join();
      if (row.cause == Cause::kTimeOut) timer.soon(std::chrono::milliseconds(0));
      news = timer.wait();
      appWakeTake();
      char k;
      if (key) {
        ASSERT_EQ(read(keys[0], &k, 1), 1);
      }
      if (row.cause == Cause::kPacket)
        while (commtest::taken_so_far() < had + 1) timer.wait();
      if (news == row.news || std::time(nullptr) == before) break;
    }
    EXPECT_EQ(news, row.news) << row.legend;
  }
  timer.stop();
}

}  // namespace
