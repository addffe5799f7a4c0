// The event loop's wake-up: sent from other threads, coalesced until taken.
#include <gtest/gtest.h>

#include <thread>

#include "app/ui/wake.h"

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
