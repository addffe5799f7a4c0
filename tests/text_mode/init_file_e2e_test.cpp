// The initialization data file when its path names something else than a
// plain file of the record's size: `fixdesk -t` against fixdesk-sim.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "sensor/init_data.h"
#include "tests/startup/startup_support.h"
#include "tests/text_mode/programs.h"

namespace {

using fdtest::kProgram;
using fdtest::Process;
using fdtest::Sim;

mode_t type_of(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

TEST(InitFileE2E, FifoIsNeitherReadNorReplaced) {
  TempHome home;
  const std::string fifo = home.path("gpsinit.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Sim sim(home, {});
  // Nobody writes into the FIFO: reading it would wait for ever.
  Process run({kProgram, "-t", "-i", fifo, "-c", sim.pty()}, home.dir());
  EXPECT_EQ(run.finish(), 0);
  const std::string& text = run.output();
  const std::string why = "\t(" + fifo + ": not a regular file)\n";
  EXPECT_EQ(text.find("Warning: Initialization data file '" + fifo + "' not found!\n" + why +
                      "\tGPS Sensor will NOT be provided with initialization data!\n"),
            0u)
      << text;
  EXPECT_NE(text.find("Done!\n\nWarning: Initialization data file '" + fifo + "' could not be opened!\n" +
                      why + "\tGPS Sensor initialization data will NOT be saved!\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(type_of(fifo), S_IFIFO);
  sim.stop();
}

// Another user's link in a shared sticky directory, to a file only root
// may read: neither read nor replaced nor copied, as the kernel's
// protection of such directories would have it.
TEST(InitFileE2E, PlantedLinkInASharedDirectoryIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "links of other users need root to make";
  TempHome home;
  ASSERT_EQ(mkdir(home.path("pub").c_str(), 0700), 0);
  ASSERT_EQ(chmod(home.path("pub").c_str(), 01777), 0);
  const std::string secret = home.path("secret"), link = home.path("pub/gpsinit.dat");
  write_file(secret, {'s', 'e', 'c', 'r', 'e', 't'});
  ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
  ASSERT_EQ(symlink(secret.c_str(), link.c_str()), 0);
  ASSERT_EQ(lchown(link.c_str(), 4242, 4242), 0);
  Sim sim(home, {});
  Process run({kProgram, "-t", "-i", link, "-c", sim.pty()}, home.dir());
  EXPECT_EQ(run.finish(), 0);
  const std::string why = "\t(" + link + ": a link another user left in a shared directory, not followed)\n";
  EXPECT_NE(run.output().find("could not be opened!\n" + why + "\tGPS Sensor initialization data will NOT be saved!\n"),
            std::string::npos)
      << run.output();
  EXPECT_EQ(read_file(secret), (std::vector<unsigned char>{'s', 'e', 'c', 'r', 'e', 't'}));
  struct stat st {};
  ASSERT_EQ(stat(secret.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(type_of(secret + ".bad"), 0u);
  EXPECT_EQ(type_of(link), S_IFLNK);
  sim.stop();
}

// Under a file size limit below the record's size the write fails: the run
// says so and ends normally, instead of being ended by the limit's signal.
TEST(InitFileE2E, FileSizeLimitIsAFailedWriteNotAnEnd) {
  TempHome home;
  Sim sim(home, {});
  const std::string path = home.path("gpsinit.dat");
  Process run({"/bin/sh", "-c", "ulimit -f 1 && exec \"$0\" \"$@\"", kProgram, "-t", "-i", path, "-c", sim.pty()},
              home.dir());
  EXPECT_EQ(run.finish(), 0) << run.output();
  // An error, with its lines, on the standard error.
  EXPECT_EQ(run.errors().rfind("Error: Writing initialization data file '" + path + "'!\n", 0), 0u)
      << run.errors();
  EXPECT_NE(run.errors().find("\tGPS Sensor initialization data will NOT be saved!\n"), std::string::npos)
      << run.errors();
  sim.stop();
}

TEST(InitFileE2E, LinkedFileOfTheWrongSizeIsKeptAndItsTargetRewritten) {
  TempHome home;
  ASSERT_EQ(mkdir(home.path("data").c_str(), 0700), 0);
  const std::string link = home.path("gpsinit.dat"), target = home.path("data/real.dat");
  ASSERT_EQ(symlink("data/real.dat", link.c_str()), 0);
  // One byte too many: the first 2500 are the record and are taken.
  GpsInitData record{};
  record.offset_hours = 4;
  record.offset_valid = 1;
  std::vector<unsigned char> bytes(sizeof record + 1, 0x5A);
  std::memcpy(bytes.data(), &record, sizeof record);
  write_file(target, bytes);
  // A killed run's leftover of this file, and a file that only looks alike.
  const std::string stale = home.path("data/.real.dat.fixdesk-tmp." + std::to_string(INT_MAX) + ".aB3xYz");
  const std::string other = home.path("data/real.dat.aB3xYz");
  write_file(stale, {1});
  write_file(other, {2});

  Sim sim(home, {});
  Process run({kProgram, "-t", "-c", sim.pty()}, home.dir());
  EXPECT_EQ(run.finish(), 0);
  const std::string& text = run.output();
  EXPECT_EQ(text.find("Warning"), std::string::npos) << text;
  // The shutdown's lines stand together ("\n", the summary, "\n"); the
  // note comes after them.
  EXPECT_NE(text.find("Done!\n\n\nThe following items are valid"), std::string::npos) << text;
  const std::string note = "\n\nNote: Initialization data file '" + link +
                           "' had 2501 bytes, not 2500: it is kept as '" + target + ".bad'\n";
  ASSERT_GE(text.size(), note.size()) << text;
  EXPECT_EQ(text.substr(text.size() - note.size()), note) << text;
  EXPECT_EQ(read_file(target + ".bad"), bytes);
  const std::vector<unsigned char> written = read_file(target);
  ASSERT_EQ(written.size(), sizeof record);
  GpsInitData back{};
  std::memcpy(&back, written.data(), sizeof back);
  EXPECT_EQ(+back.offset_hours, 4);
  EXPECT_EQ(type_of(link), S_IFLNK);
  EXPECT_FALSE(file_exists(stale));
  EXPECT_EQ(read_file(other), std::vector<unsigned char>{2});
  sim.stop();
}

}  // namespace
