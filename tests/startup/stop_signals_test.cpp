// The stop signals, read in the waits of the thread that took them on.
#include "app/startup/stop_signals.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>

#include "platform/pc/line.h"

namespace {

void counted(void* stops) { ++*static_cast<int*>(stops); }

// Waits once as the start-up does; true when it ended within a few seconds.
bool waitEnds() {
  const auto start = std::chrono::steady_clock::now();
  pc_wait(nullptr, 0, 10000);
  return std::chrono::steady_clock::now() - start < std::chrono::seconds(5);
}

TEST(StopSignals, EachEndsTheThreadsWaitAndAnIgnoredOneIsDropped) {
  int stops = 0;
  {
    StopSignals signals(counted, &stops);
    ASSERT_TRUE(signals.started());
    int expected = 0;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
      // Blocked, so it waits for the thread's next wait.
      ASSERT_EQ(pthread_kill(pthread_self(), s), 0);
      EXPECT_TRUE(waitEnds()) << s;
      EXPECT_EQ(stops, ++expected) << s;
    }
    // Ignored meanwhile (the DOS shell's Ctrl-C): dropped; the one after it
    // counts once.
    struct sigaction ignore{}, before{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(sigaction(SIGINT, &ignore, &before), 0);
    ASSERT_EQ(pthread_kill(pthread_self(), SIGINT), 0);
    ASSERT_EQ(pthread_kill(pthread_self(), SIGTERM), 0);
    EXPECT_TRUE(waitEnds());
    sigaction(SIGINT, &before, nullptr);
    EXPECT_EQ(stops, expected + 1);
  }
  EXPECT_EQ(pc_wait_watched().fd, -1) << "the waits no longer watch";
}

}  // namespace
