// The text mode as a user runs it: `fixdesk -t -c PTY` against a running
// fixdesk-sim, with the program's directory in a scratch folder. Checks the
// console text, what the sensor received and the rewritten file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/edition.h"
#include "sensor/init_data.h"
#include "tests/platform/pc_testing.h"
#include "tests/startup/startup_support.h"
#include "tests/support/line_holder.h"
#include "tests/text_mode/programs.h"

namespace {

using fdtest::kProgram;
using fdtest::Process;
using fdtest::Sim;

// Runs the real program as a child process in a scratch home and judges it by its exit code, its
// console text, the packet ids the simulator logged and the gpsinit.dat it leaves. A test collects
// the exit code with finish() before it reads the file, because the record is complete only once
// the run has ended; sim.stop() then ends the simulator and yields its ids. The tests for help,
// version and a missing device start no simulator. read_record reports a wrong file size but
// copies no more than the record holds, so a short file leaves the remaining fields zero.
GpsInitData read_record(const std::string& path) {
  const auto bytes = read_file(path);
  EXPECT_EQ(bytes.size(), sizeof(GpsInitData));
  GpsInitData record{};
  std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
  return record;
}

using Ids = std::vector<std::string>;
// Packet ids expected first in a run, in order. Followed by kQueries both editions come to the
// same seven, 1F 1F 26 24 35 26 26: 1.06 has six here and one there, 1.08 five and two. The split
// therefore matters only where opening() stands alone, as in IoOptionsOnly.
Ids opening() {
  Ids ids = {"1F", "1F", "26", "24", "35"};
  if (fd::kEdition106) ids.push_back("26");
  return ids;
}
// Takes `a` by value and extends that copy, so opening() + kQueries + Ids{...} chains without
// changing the shared kQueries.
Ids operator+(Ids a, const Ids& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// 1.08 asks for the machine status and then the health; 1.06 asked for the
// health before and now only for the machine status.
const Ids kQueries = fd::kEdition106 ? Ids{"26"} : Ids{"26", "26"};

// A plain pointer, so a use must wrap it in std::string before adding a literal; two character
// pointers cannot be added.
constexpr const char* kHeading = "The following items are valid in the initialization data field:\n";

TEST(TextMode, FirstRunWithoutFile) {
  TempHome home;
  Sim sim(home, {});
  Process run({kProgram, "-t", "-c", sim.pty(), "-H", "2", "-M", "30"}, home.dir());
  EXPECT_EQ(run.finish(), 0);
  const std::string path = home.path("gpsinit.dat");
  // Printed twice, before and after the sensor is initialized. The offset comes from -H and -M, so
  // it already counts as stored before the sensor has answered anything.
  const std::string summary = std::string(kHeading) + "No SV Almanac Pages are available.\n" +
                              "The application has stored a local time zone offset\n";
  // Compares the whole output rather than searching in it: one extra warning or blank line fails
  // the test.
  EXPECT_EQ(run.output(), "Warning: Initialization data file '" + path + "' not found!\n" +
                              "\tGPS Sensor will NOT be provided with initialization data!\n" +
                              summary + "\n" + "Initializing GPS Sensor, Please Wait......Done!\n\n" +
                              "\n" + summary + "\n");
  const GpsInitData record = read_record(path);
  // The unary plus promotes a narrow integer field to int, so that a failure prints a number and
  // not a character.
  EXPECT_EQ(+record.offset_hours, 2);
  EXPECT_EQ(+record.offset_minutes, 30);
  EXPECT_EQ(+record.offset_valid, 1);
  EXPECT_EQ(+record.almanac_mask, 0u);
  // No fix yet: nothing to hand back next time but the offset; the time was set.
  EXPECT_EQ(sim.stop(), opening() + kQueries + Ids{"2E"});
}

// `fixdesk -t | head -1`: the reader is gone before the summaries. The
// failed writes end nothing: the sensor is shut down, the file written.
TEST(TextMode, OutputIntoAClosedPipeStillShutsDownAndSaves) {
  TempHome home;
  Sim sim(home, {});
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    dup2(open("/dev/null", O_RDWR), STDIN_FILENO);
    setenv("FIXDESK_HOME", home.dir().c_str(), 1);
    execl(kProgram.c_str(), kProgram.c_str(), "-t", "-c", sim.pty().c_str(), "-H", "1", nullptr);
    _exit(127);
  }
  close(out[0]);  // nobody reads: each write fails with EPIPE (or SIGPIPE)
  close(out[1]);
  int status = 0;
  for (int i = 0; i < 600 && waitpid(pid, &status, WNOHANG) == 0; ++i) poll(nullptr, 0, 50);
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "did not end";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(+read_record(home.path("gpsinit.dat")).offset_hours, 1);
  sim.stop();
}

TEST(TextMode, SecondRunHandsBackTheFirstRunsData) {
  TempHome home;
  {
    // With these options the simulator has a position to give while the first run lasts. The block
    // ends this simulator before the second one starts, since both use the same transcript path in
    // `home`.
    Sim warm(home, {"--start", "warm", "--fix-delay", "0", "--warm-fix-delay", "0"});
    // The negative offset is an argument of its own and must be taken as the value of -H, not as
    // another option.
    Process first({kProgram, "-t", "-c", warm.pty(), "-H", "-5"}, home.dir());
    EXPECT_EQ(first.finish(), 0);
    EXPECT_NE(first.output().find("\nThe last known position is stored.\n"), std::string::npos)
        << first.output();
    warm.stop();
  }
  const GpsInitData stored = read_record(home.path("gpsinit.dat"));
  EXPECT_EQ(+stored.position_valid, 1);
  // The record holds radians: 45 degrees is about 0.7854, and the tolerance of 0.001 is about 0.06
  // degrees.
  EXPECT_NEAR(+stored.last_latitude, 45.0 * 3.14159265358979 / 180, 0.001);

  Sim cold(home, {});
  Process second({kProgram, "-t", "-c", cold.pty()}, home.dir());
  EXPECT_EQ(second.finish(), 0);
  const std::string& text = second.output();
  EXPECT_EQ(text.find("Warning"), std::string::npos) << text;
  // Found at 0 means the output starts with this text, so the position was known from the file
  // before the sensor was initialized.
  EXPECT_EQ(text.find(std::string(kHeading) + "No SV Almanac Pages are available.\n" +
                      "The last known position is stored.\n"),
            0u)
      << text;
  EXPECT_NE(text.find("Please Wait......Done!\n\n"), std::string::npos) << text;
  // The stored position and, with the stored offset, the time went out.
  const Ids ids = cold.stop();
  // Nine ids: the common seven, then 32 and 2E. The first run of the test above had no position to
  // give and went straight to 2E.
  const Ids want = opening() + kQueries + Ids{"32", "2E"};
  // Guards the iterator range below. Ids after the expected nine are allowed, as further traffic
  // depends on how long the run lasts.
  ASSERT_GE(ids.size(), want.size());
  EXPECT_EQ(Ids(ids.begin(), ids.begin() + static_cast<long>(want.size())), want);
  // The second run was given no -H, so -5 can only have come from the first run's file and must
  // survive the rewriting.
  EXPECT_EQ(+read_record(home.path("gpsinit.dat")).offset_hours, -5);
}

TEST(TextMode, IoOptionsOnly) {
  TempHome home;
  Sim sim(home, {});
  Process run({kProgram, "-t", "-I", "-H", "1", "-c", sim.pty()}, home.dir());
  EXPECT_EQ(run.finish(), 0);
  EXPECT_NE(run.output().find("Initializing GPS Sensor I/O options ONLY, Please Wait......Done!\n\n"),
            std::string::npos)
      << run.output();
  EXPECT_TRUE(file_exists(home.path("gpsinit.dat")));
  const Ids ids = sim.stop();
  // After the opening neither kQueries nor 2E may follow, although -H supplied an offset: with -I
  // the run stops at the I/O options.
  ASSERT_GE(ids.size(), opening().size());
  EXPECT_EQ(Ids(ids.begin(), ids.begin() + static_cast<long>(opening().size())), opening());
  for (size_t i = opening().size(); i < ids.size(); ++i) EXPECT_EQ(ids[i], "21");  // only the capture's ask
}

TEST(TextMode, TerminatedDuringStartUpStillSaves) {
  TempHome home;
  Sim sim(home, {});
  Process run({kProgram, "-t", "-H", "3", "-c", sim.pty()}, home.dir());
  // Waits for the text printed just before the sensor is initialized, so that the signal lands
  // inside the start-up. Without the wait it could arrive before the program is ready for it, or
  // after "Done!".
  ASSERT_TRUE(run.read_until("Please Wait...")) << run.output();
  run.signal(SIGTERM);
  // Exit code 0 also shows that the program handled SIGTERM itself; a child ended by the signal
  // would make finish() give -1.
  EXPECT_EQ(run.finish(), 0);
  EXPECT_NE(run.output().find("\nStopped: the GPS Sensor was not initialized.\n\n"), std::string::npos)
      << run.output();
  EXPECT_EQ(+read_record(home.path("gpsinit.dat")).offset_hours, 3);
  sim.stop();
}

// A device that does not open is said at once, with no sensor
// initialization that could only time out, and the run ends with 1, also
// when only listening (which waited for ever); the file is still written.
TEST(TextMode, DeviceThatCannotBeOpenedIsNamedAtOnceAndTheRunEndsWithOne) {
  for (const bool listen : {false, true}) {
    SCOPED_TRACE(listen ? "--listen" : "sensor initialization");
    TempHome home;
    const std::string device = home.path("no-such-tty");
    std::vector<std::string> args = {kProgram, "-t", "-c", device};
    if (listen) args.push_back("--listen");
    Process run(args, home.dir());
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(run.finish(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2)) << run.output();
    EXPECT_NE(run.errors().find("Error: The GPS sensor's port cannot be opened: " + device + ": "),
              std::string::npos)
        << run.errors();
    EXPECT_EQ(run.output().find("Please Wait"), std::string::npos) << run.output();
    EXPECT_EQ(run.output().find("Return Code = -3"), std::string::npos) << run.output();
    EXPECT_EQ(file_exists(home.path("gpsinit.dat")), !listen);
  }
}

// Another program with the line open, unlocked: named, and the sensor is
// not initialized under it.
TEST(TextMode, LineThatAnotherProgramHoldsIsRefusedWithItsName) {
  TempHome home;
  const int master = pctest::pty_master();
  ASSERT_GE(master, 0);
  const std::string line = home.path("gps");
  ASSERT_EQ(symlink(ptsname(master), line.c_str()), 0);
  const fdtest::LineHolder holder(ptsname(master));
  Process run({kProgram, "-t", "-c", line}, home.dir());
  EXPECT_EQ(run.finish(), 1);
  EXPECT_NE(run.errors().find("Error: The GPS sensor's port cannot be opened: " + line + ": " +
                              holder.named() + "\n"),
            std::string::npos)
      << run.errors();
  EXPECT_EQ(run.output().find("Please Wait"), std::string::npos) << run.output();
  pollfd p{master, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0) << "nothing was sent";
  close(master);
}

// The sensor that does not answer: the start-up failed, and so does the run.
TEST(TextMode, SilentSensorEndsWithOne) {
  TempHome home;
  const int master = pctest::pty_master();
  ASSERT_GE(master, 0);
  Process run({kProgram, "-t", "-c", ptsname(master)}, home.dir());
  EXPECT_EQ(run.finish(), 1);
  EXPECT_NE(run.errors().find("\nERROR: Initializing GPS, Return Code = -3\n\n"), std::string::npos)
      << run.errors();
  EXPECT_EQ(run.output().find("ERROR"), std::string::npos) << run.output();
  EXPECT_TRUE(file_exists(home.path("gpsinit.dat")));
  close(master);
}

// --help and --version answer at once on stdout and end with 0, before any
// sensor activity; other "--" arguments keep the ignored-option warning.
TEST(LongOptions, AnswerAtOnceWithoutTouchingAnything) {
  const std::string name = fd::kEdition106 ? "fixdesk6" : "fixdesk";
  const std::vector<std::string> kHelpParts = {
      "Usage: " + name + " [options]\n", "-c n ", "-c path ", "/dev/ttyS0", "-i file ", "-H n ",
      "-M n ", "-C ", "-I ", "-t ", "-?, ? ", "--help ", "--version ", "FIXDESK_HOME",
      "XDG_CONFIG_HOME", "gpsinit.dat", "FIXDESK.CFG", "FIXDESK.LOG", "F10", "Alt-X", "Alt-M",
      "F3", "Alt-F3", "F5 ", "--gpx FILE ", "About...", "Open... (F3)", "Logging interval",
      "Sky view (F5)", "Mark a point (Alt-M)", "-c 3 and -c 4", "standard error",
      "Exit codes:\n  0 ", "\n  1 ", "\n  2  bad usage"};
  struct Case {
    const char* legend;
    std::vector<std::string> args;
    int exit;
    std::vector<std::string> parts;  // each somewhere in the output
    const char* absent;              // nowhere in it
    const char* errors = "";         // the standard error, whole
  };
  const Case cases[] = {
      {"--help", {"--help"}, 0, kHelpParts, "Warning"},
      {"--help wins over a mode given before it", {"-t", "--help"}, 0, kHelpParts, "Initializing"},
      {"--version", {"--version"}, 0, {name + " (edition " + (fd::kEdition106 ? "1.06" : "1.08") + ") "}, "Usage"},
      {"another -- argument keeps the warning", {"--helpme", "-?"}, 1,
       {"help: " + name + " [-Hn] [-Mn] [-cn] [-C] [-ifilename]\n"}, "Usage: ",
       "Warning: Argument -- ignored.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TempHome home;
    std::vector<std::string> args = {kProgram};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Process run(args, home.dir());
    EXPECT_EQ(run.finish(5), c.exit);
    for (const std::string& part : c.parts)
      EXPECT_NE(run.output().find(part), std::string::npos) << part << "\n" << run.output();
    EXPECT_EQ(run.output().find(c.absent), std::string::npos) << run.output();
    EXPECT_EQ(run.errors(), c.errors);
    EXPECT_FALSE(file_exists(home.path("gpsinit.dat")));
  }
}

TEST(LongOptions, VersionIsOneLineWithTheProjectsVersion) {
  TempHome home;
  Process run({kProgram, "--version"}, home.dir());
  EXPECT_EQ(run.finish(5), 0);
  const std::string& line = run.output();
  const std::string head = std::string(fd::kEdition106 ? "fixdesk6 (edition 1.06) " : "fixdesk (edition 1.08) ");
  // rfind from position 0 tests for a prefix. It must be an ASSERT, since substr below throws when
  // the line is shorter than `head`.
  ASSERT_EQ(line.rfind(head, 0), 0u) << line;
  const std::string version = line.substr(head.size());
  // major.minor.patch and the line's end, nothing else.
  int major = -1, minor = -1, patch = -1;
  char end = 0;
  // The fourth conversion takes the character after the patch number: "1.2.3\n" gives 1, 2, 3 and
  // the line break, while "1.2.3" without one gives only 3 conversions.
  EXPECT_EQ(std::sscanf(version.c_str(), "%d.%d.%d%c", &major, &minor, &patch, &end), 4) << line;
  EXPECT_EQ(end, '\n');
  EXPECT_GE(major, 1);
  // The first line break must also be the last character, which rules out a second line.
  EXPECT_EQ(version.find('\n'), version.size() - 1) << line;
}

TEST(TextMode, HelpEndsWithOneAndTouchesNothing) {
  TempHome home;
  Process run({kProgram, "-t", "-?"}, home.dir());
  EXPECT_EQ(run.finish(), 1);
  // The program's own name, not a placeholder.
  EXPECT_NE(run.output().find(std::string("help: ") + (fd::kEdition106 ? "fixdesk6" : "fixdesk") + " [-Hn]"),
            std::string::npos)
      << run.output();
  EXPECT_EQ(run.output().find("program_name"), std::string::npos) << run.output();
  EXPECT_FALSE(file_exists(home.path("gpsinit.dat")));
}

}  // namespace
