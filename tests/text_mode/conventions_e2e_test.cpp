// The conventions every program keeps: bad usage (a malformed argument
// with no warning of its own) ends with 2, says why on the standard error,
// prints nothing on the standard output and touches nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/startup/startup_support.h"
#include "tests/text_mode/programs.h"

namespace {

using fdtest::Process;

const std::string kDump = std::string(FIXDESK_BINARY_DIR) + "/tools/dump/fixdesk-dump";

TEST(Conventions, BadUsageEndsWithTwoAndSaysWhyOnTheErrorStream) {
  struct Case {
    std::vector<std::string> args;
    const char* error;  // how the standard error begins
  };
  const Case cases[] = {
      {{fdtest::kProgram, "-t", "-c"}, "Error: -c needs a value"},
      {{fdtest::kProgram, "-i", std::string(80, 'f')}, "Error: Initialization data file name is too long"},
      {{fdtest::kProgram, "-t", "--record"}, "Error: --record needs a file name"},
      {{fdtest::kProgram, "--record-both"}, "Error: --record-both needs --record FILE"},
      {{fdtest::kProgram, "--gpx="}, "Error: --gpx needs a file name"},
      {{fdtest::kSim, "--frobnicate"}, "fixdesk-sim: unknown option '--frobnicate'"},
      {{fdtest::kSim, "--fix-delay", "soon"}, "fixdesk-sim: bad value 'soon' for --fix-delay"},
      {{kDump, "--frobnicate"}, "fixdesk-dump: unknown option '--frobnicate'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    TempHome home;
    Process run(c.args, home.dir());
    EXPECT_EQ(run.finish(10), 2);
    EXPECT_EQ(run.output(), "");
    EXPECT_EQ(run.errors().rfind(c.error, 0), 0u) << run.errors();
    EXPECT_FALSE(file_exists(home.path("gpsinit.dat")));
  }
}

}  // namespace
