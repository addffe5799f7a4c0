/*
 * Exercises the host helpers with real files, environment variables and clocks: PC code page text
 * turned into UTF-8, the program directory, whole-file replacement and the replaceable clock. The
 * tests that write to disk work in a temporary directory of their own. Environment and installed
 * clock belong to the whole process, so the tests that set them clear them again before they end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/host/console.h"
#include "platform/host/files.h"
#include "platform/host/pc_clock.h"
#include "tests/support/temp_dir.h"

namespace {

using fdtest::slurp;

struct TempDir : fdtest::TempDir {
  TempDir() : fdtest::TempDir("/tmp/fdpc") {}
};

TEST(PcCharset, ProgramTextsBecomeUtf8) {
  const struct {
    const char* legend;
    // Rows split a literal after \xF8 because a hex escape takes every hex digit that follows:
    // "\xF830" would be one oversized character.
    std::string pc;
    std::string utf8;
  } rows[] = {
      {"plain ASCII", "Lat: 12", "Lat: 12"},
      {"degree sign", "33\xF8" "30'", "33\u00B0" "30'"},
      {"menu sign", "\xF0", "\u2261"},
      {"box corner", "\xC9\xCD\xBB", "\u2554\u2550\u2557"},
      {"shade", "\xB0", "\u2591"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    EXPECT_EQ(pc_to_utf8(r.pc), r.utf8);
  }
  EXPECT_EQ(pc_to_wide("\xF8"), std::wstring(L"\u00B0"));
}

TEST(PcCharset, ConsoleConvertsOnlyForUtf8Terminals) {
  TempDir d;
  const std::string path = d.path() + "/out";
  for (bool utf8 : {true, false}) {
    pc_console_set_utf8(utf8);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    pc_fputs("5\xF8", f);
    std::fclose(f);
    EXPECT_EQ(slurp(path), utf8 ? "5\u00B0" : "5\xF8");
  }
}

TEST(ProgramDir, FollowsTheEnvironmentAndIsCreated) {
  TempDir d;
  std::string error;
  setenv("FIXDESK_HOME", (d.path() + "/a/b").c_str(), 1);
  EXPECT_EQ(pc_program_dir(&error), d.path() + "/a/b/");
  struct stat st {};
  EXPECT_EQ(stat((d.path() + "/a/b").c_str(), &st), 0);
  unsetenv("FIXDESK_HOME");
  setenv("XDG_CONFIG_HOME", d.path().c_str(), 1);
  EXPECT_EQ(pc_program_dir(&error), d.path() + "/fixdesk/");
  unsetenv("XDG_CONFIG_HOME");
}

TEST(AtomicFile, ReplacesWholeOrLeavesTheOldFile) {
  TempDir d;
  const std::string path = d.path() + "/gpsinit.dat";
  std::string error;
  // The first text is longer than the second on purpose: writing 3 bytes over these 12 without
  // truncating would leave "new contents".
  ASSERT_TRUE(pc_write_file_atomic(path, "old contents", 12, &error)) << error;
  ASSERT_TRUE(pc_write_file_atomic(path, "new", 3, &error)) << error;
  EXPECT_EQ(slurp(path), "new");
  // A directory that cannot be written: the old file stays, the reason is told.
  chmod(d.path().c_str(), 0500);
  // Root passes the directory's mode bits, so the refusal can only be seen as another user.
  if (geteuid() != 0) {
    EXPECT_FALSE(pc_write_file_atomic(path, "lost", 4, &error));
    EXPECT_NE(error.find(path), std::string::npos);
    EXPECT_EQ(slurp(path), "new");
  }
  chmod(d.path().c_str(), 0700);
  EXPECT_FALSE(pc_write_file_atomic(d.path() + "/none/x", "x", 1, &error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

TEST(PcClockTest, FakeClockStandsInForTheSystemClock) {
  FakePcClock fake({2026, 12, 22, 23, 59, 59, 50});
  // The fake lives on this test's stack, so it must be uninstalled before the test returns.
  pc_clock_install(&fake);
  EXPECT_EQ(pc_clock().now().day, 22);
  fake.refuse(true);
  std::string error;
  EXPECT_FALSE(pc_clock().setUtc({1797984000, 0}, &error));
  EXPECT_FALSE(error.empty());
  pc_clock_install(nullptr);
  EXPECT_GE(pc_clock().now().year, 2024);
}

}  // namespace
