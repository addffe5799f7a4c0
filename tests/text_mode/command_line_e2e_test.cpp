// A value of -H that is not a whole number, as a user meets it: said, and
// the offset stored before stands in the rewritten file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sensor/init_data.h"
#include "tests/startup/startup_support.h"
#include "tests/text_mode/programs.h"

namespace {

using fdtest::kProgram;
using fdtest::Process;
using fdtest::Sim;

int16_t storedHours(const std::string& path) {
  const auto bytes = read_file(path);
  GpsInitData record{};
  EXPECT_EQ(bytes.size(), sizeof record);
  std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
  return record.offset_hours;
}

TEST(CommandLineE2E, HoursThatAreNoNumberLeaveTheStoredOffset) {
  TempHome home;
  Sim sim(home, {});
  {
    Process first({kProgram, "-t", "-c", sim.pty(), "-H", "-5"}, home.dir());
    EXPECT_EQ(first.finish(), 0);
  }
  ASSERT_EQ(storedHours(home.path("gpsinit.dat")), -5);
  for (const char* typed : {"abc", "5x", "-"}) {
    SCOPED_TRACE(typed);
    Process run({kProgram, "-t", "-c", sim.pty(), "-H", typed}, home.dir());
    run.finish();
    EXPECT_EQ(run.output().rfind("Warning: Argument '-H " + std::string(typed) + "' ignored. \n", 0), 0u)
        << run.output();
    EXPECT_EQ(storedHours(home.path("gpsinit.dat")), -5);
  }
}

}  // namespace
