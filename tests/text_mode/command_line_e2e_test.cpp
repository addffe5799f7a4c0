// A value of -H that is not a whole number, as a user meets it: said, and
// the offset stored before stands in the rewritten file.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "sensor/init_data.h"
#include "tests/startup/startup_support.h"
#include "tests/text_mode/programs.h"

namespace {

// The hours of the offset stored in the initialization data file (0 when
// it is not a whole record).
int16_t storedHours(const std::string& path) {
  const std::vector<unsigned char> file = read_file(path);
  int16_t hours = 0;
  if (file.size() == sizeof(GpsInitData))
    std::memcpy(&hours, file.data() + offsetof(GpsInitData, offset_hours), sizeof hours);
  return hours;
}

TEST(CommandLineE2E, HoursThatAreNoNumberLeaveTheStoredOffset) {
  TempHome home;
  fdtest::Sim sim(home, {});
  {
    fdtest::Process first({fdtest::kProgram, "-t", "-c", sim.pty(), "-H", "-5"}, home.dir());
    EXPECT_EQ(first.finish(), 0);
  }
  ASSERT_EQ(storedHours(home.path("gpsinit.dat")), -5);
  for (const char* typed : {"abc", "5x", "-"}) {
    SCOPED_TRACE(typed);
    fdtest::Process run({fdtest::kProgram, "-t", "-c", sim.pty(), "-H", typed}, home.dir());
    run.finish();
    EXPECT_EQ(run.errors().rfind("Warning: Argument '-H " + std::string(typed) + "' ignored. \n", 0), 0u)
        << run.errors();
    EXPECT_EQ(storedHours(home.path("gpsinit.dat")), -5);
  }
}

}  // namespace
