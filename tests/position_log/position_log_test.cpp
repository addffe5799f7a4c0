#include "app/position_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/edition.h"
#include "tests/support/temp_dir.h"

namespace {

LogFix sydney() {
  LogFix f{};
  f.localTime = TimeOfDay{14, 3, 7.9f, 2};
  f.latitude = DegMin{-33, -30.0};
  f.longitude = DegMin{151, 15.0};
  f.altitudeMetres = 100.0;
  f.trueCourse = 5.0f;
  f.speed = 10.0f;
  return f;
}

using fdtest::slurp;

TEST(LogLine, SouthEastFixAsBothEditionsWriteIt) {
  if constexpr (fd::kEdition106) {
    EXPECT_EQ(formatLogFields(sydney()), "14:03:07,33,30.0000,S,151,15.0000,E,328.1,005.0,22.4,");
  } else {
    EXPECT_EQ(formatLogFields(sydney()), "14:03:07,-33.50000,+151.25000,328.1,005.0,22.4,");
  }
}

TEST(LogLine, HemisphereOfSmallAndWholeDegreeAngles) {
  LogFix f = sydney();
  f.latitude = DegMin{0, -30.0};   // half a degree south: only the minutes carry the sign
  f.longitude = DegMin{-5, 0.0};   // exactly five degrees west
  const std::string line = formatLogFields(f);
  if constexpr (fd::kEdition106) {
    EXPECT_TRUE(line.starts_with("14:03:07,00,30.0000,S,005,0.0000,W,")) << line;
  } else {
    EXPECT_TRUE(line.starts_with("14:03:07,-0.50000,-5.00000,")) << line;
  }
}

struct TempLog {
  fdtest::TempDir dir{"/tmp/fdlog"};
  std::string path = dir.file("FIXDESK.LOG");
};

TEST(PositionLogFile, HeaderOnlyForANewFileAndMarksWrittenAsTyped) {
  TempLog t;
  std::string error;
  {
    PositionLog log;
    ASSERT_TRUE(log.open(t.path, &error)) << error;
    ASSERT_TRUE(log.write("A,\n", &error));
  }
  {
    PositionLog log;  // stop and start again: appends, no second header
    ASSERT_TRUE(log.open(t.path, &error)) << error;
    ASSERT_TRUE(log.write("B,", &error));
    ASSERT_TRUE(log.write("pole 7, 100% sure %s%n", &error));
    ASSERT_TRUE(log.write("\n", &error));
    EXPECT_EQ(slurp(t.path), std::string(logHeaderLine()) + "A,\nB,pole 7, 100% sure %s%n\n")
        << "lines are on disk before close";
  }
}

TEST(PositionLogFile, FailuresAreReported) {
  TempLog t;
  std::string error;
  PositionLog log;
  EXPECT_FALSE(log.open(t.dir.file("missing/dir/X.LOG"), &error));
  EXPECT_NE(error.find("missing/dir"), std::string::npos) << error;
  EXPECT_FALSE(log.write("x", &error));
  if (access("/dev/full", W_OK) == 0) {
    ASSERT_TRUE(log.open("/dev/full", &error));
    EXPECT_FALSE(log.write("14:03:07,\n", &error)) << "a full disk is not silent";
    EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
  }
}

}  // namespace
