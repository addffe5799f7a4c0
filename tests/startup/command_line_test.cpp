// The command line: every option in both value forms, warnings, help, and
// the values that do not fit.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup/startup.h"
#include "platform/host/console.h"
#include "platform/edition.h"
#include "tests/startup/startup_support.h"

namespace {

// Raised by count_key, which parse() and the Streams test install as the console's key wait. It
// lives at namespace scope because the callback carries no state of its own. SetUp clears it once
// per test, so a test that runs several parses must clear it itself if it wants a count for each
// run.
int keys_read = 0;
void count_key() { ++keys_read; }

// Flattens the options into one string, so a single EXPECT_EQ shows the wanted and the actual
// settings side by side. A field left out here is not compared by OptionsAndWarnings: listening,
// recording, GPX, relay, serve and shm are checked field by field in their own tests.
std::string describe(const StartupOptions& o) {
  std::ostringstream s;
  s << "port=" << o.commPort << " device='" << o.commDevice << "' file='" << o.initFilePath
    << "' windowed=" << o.windowed << " H=" << o.offsetHours << " M=" << o.offsetMinutes
    << " given=" << o.offsetGiven << " full=" << o.fullInit << " color=" << o.colorMonitor;
  return s.str();
}

struct Parsed {
  int result;
  StartupOptions options;
  std::string output;
};

// Runs parseCommandLine as main would, with a program name in front and a null pointer behind the
// arguments. The vector is taken by value because it is changed here and its characters are handed
// out as writable char pointers.
Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "fixdesk");
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so nothing may be added to args after this loop: a
  // reallocation would leave argv dangling.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Capture out;
  StartupConsole console;
  console.out = out.file();
  console.err = console.out;  // in the order said; CommandLineTest.Streams tells them apart
  console.waitForKey = count_key;
  Parsed run{};
  // The count includes the program name but not the closing null, as in main: {"-c", "1"} gives 3.
  run.result = parseCommandLine(static_cast<int>(args.size()), argv.data(), &run.options, console);
  // The text is copied into the result here, since the capture ends with this function.
  run.output = out.text();
  return run;
}

// Gives each test its own home directory. The default initialization file is expected at
// home.path("gpsinit.dat"), which is why the tests can name the default path exactly.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keys_read = 0;
    pc_console_set_utf8(false);
  }
  TempHome home;
};

// The whole help text as the short help prints it. The program name and the closing key prompt
// depend on the edition, so the same tests hold for both builds.
std::string helpText() {
  std::string text =
      "\n"
      "help: " + std::string(fd::kEdition106 ? "fixdesk6" : "fixdesk") +
      " [-Hn] [-Mn] [-cn] [-C] [-ifilename]\n"
      "\t-H -> 'n' is the offset hours from UTC\n"
      "\t-M -> 'n' is the offset minutes from UTC\n"
      "\t-c -> 'n' is the comm port connected to the GPS, default 2\n"
      "\t-C -> assume color monitor, default is black and white\n"
      "\t-i -> 'filename' is the GPS initialization data file\n"
      "\t\t(default = 'gpsinit.dat')\n"
      "\n";
  // The prompt belongs to the edition that waits for a key; HelpAnywhereEndsWithOne expects one
  // key wait with it and none without it.
  if (!fd::kEdition106) text += "\n...Please press any key to continue...";
  return text;
}

// Each row starts from fresh options and lists just the changes it expects. Together the rows fix
// the accepted ranges: ports 1 to 4, hours -23 to 23, minutes -59 to 59. A refused offset leaves
// offsetGiven as it was, so -H24 alone does not count as an offset.
TEST_F(CommandLineTest, OptionsAndWarnings) {
  const std::string dflt = home.path("gpsinit.dat");
  struct Case {
    const char* legend;
    std::vector<std::string> args;
    // A plain function pointer, so the lambdas cannot capture. That is why the row with 79
    // characters builds its string again instead of using long79.
    void (*expect)(StartupOptions&);  // changes from the defaults
    // Compared exactly, and the two warning forms differ: an unknown option is named without
    // quotes and ends "ignored." and a newline, while a bad value or a stray word is quoted and
    // has a space before the newline.
    std::string output;
  };
  // The longest file name that is taken; ValuesThatDoNotFitAreRefused tries 80.
  const std::string long79(79, 'a');
  // The last accepted -c decides. After "-c /dev/pts/7 -c 1" the expected device is the default
  // again and the port is 1, so a number also drops an earlier path.
  const Case cases[] = {
      {"no arguments", {}, [](StartupOptions&) {}, ""},
      {"-c1", {"-c1"}, [](StartupOptions& o) { o.commPort = 1; }, ""},
      {"-c 1", {"-c", "1"}, [](StartupOptions& o) { o.commPort = 1; }, ""},
      {"-c +3", {"-c", "+3"}, [](StartupOptions& o) { o.commPort = 3; }, ""},
      {"-c abc is no port", {"-c", "abc"}, [](StartupOptions&) {}, "Warning: Argument '-c abc' ignored. \n"},
      // A value that is not a whole number is said and ignored, as one out
      // of range: the value before it stands.
      {"-c 2x", {"-c", "2x"}, [](StartupOptions&) {}, "Warning: Argument '-c 2x' ignored. \n"},
      {"-c4x", {"-c4x"}, [](StartupOptions&) {}, "Warning: Argument '-c4x' ignored. \n"},
      {"-c 1.5 after -c 3", {"-c3", "-c", "1.5"}, [](StartupOptions& o) { o.commPort = 3; },
       "Warning: Argument '-c 1.5' ignored. \n"},
      {"-H abc", {"-H", "abc"}, [](StartupOptions&) {}, "Warning: Argument '-H abc' ignored. \n"},
      {"-H ''", {"-H", ""}, [](StartupOptions&) {}, "Warning: Argument '-H ' ignored. \n"},
      {"-H - after -H 3", {"-H3", "-H", "-"},
       [](StartupOptions& o) { o.offsetHours = 3; o.offsetGiven = true; },
       "Warning: Argument '-H -' ignored. \n"},
      {"-H 5x", {"-H", "5x"}, [](StartupOptions&) {}, "Warning: Argument '-H 5x' ignored. \n"},
      {"-M 30x", {"-M30x"}, [](StartupOptions&) {}, "Warning: Argument '-M30x' ignored. \n"},
      {"later -c wins", {"-c3", "-c", "4"}, [](StartupOptions& o) { o.commPort = 4; }, ""},
      {"-c device path", {"-c/dev/pts/7"},
       [](StartupOptions& o) { std::strcpy(o.commDevice, "/dev/pts/7"); }, ""},
      {"-c 1 after a path", {"-c", "/dev/pts/7", "-c", "1"},
       [](StartupOptions& o) { o.commPort = 1; }, ""},
      {"-i foo.dat", {"-i", "foo.dat"},
       [](StartupOptions& o) { std::strcpy(o.initFilePath, "foo.dat"); }, ""},
      {"-ifoo.dat", {"-ifoo.dat"},
       [](StartupOptions& o) { std::strcpy(o.initFilePath, "foo.dat"); }, ""},
      {"-H-5 -M-30", {"-H-5", "-M-30"},
       [](StartupOptions& o) { o.offsetHours = -5; o.offsetMinutes = -30; o.offsetGiven = true; }, ""},
      {"-H 2 alone", {"-H", "2"},
       [](StartupOptions& o) { o.offsetHours = 2; o.offsetGiven = true; }, ""},
      {"-M 45", {"-M", "45"},
       [](StartupOptions& o) { o.offsetMinutes = 45; o.offsetGiven = true; }, ""},
      {"-C -I -t", {"-C", "-I", "-t"},
       [](StartupOptions& o) { o.colorMonitor = true; o.fullInit = false; o.windowed = false; }, ""},
      {"-x ignored, run goes on", {"-x", "-t"}, [](StartupOptions& o) { o.windowed = false; },
       "Warning: Argument -x ignored.\n"},
      {"abc ignored", {"abc", "-C"}, [](StartupOptions& o) { o.colorMonitor = true; },
       "Warning: Argument 'abc' ignored. \n"},
      {"lone dash", {"-"}, [](StartupOptions&) {}, "Warning: Argument '-' ignored. \n"},
      {"-T is not -t", {"-T"}, [](StartupOptions&) {}, "Warning: Argument -T ignored.\n"},
      {"-i of 79 characters", {"-i", long79},
       [](StartupOptions& o) { std::strcpy(o.initFilePath, std::string(79, 'a').c_str()); }, ""},
      // A number out of its range is said and ignored (an earlier value
      // stands, the scan goes on); an offset goes at most to 23:59 either way.
      {"-c 99999", {"-c", "99999"}, [](StartupOptions&) {}, "Warning: Argument '-c 99999' ignored. \n"},
      {"-c -5", {"-c", "-5"}, [](StartupOptions&) {}, "Warning: Argument '-c -5' ignored. \n"},
      {"-c0", {"-c0"}, [](StartupOptions&) {}, "Warning: Argument '-c0' ignored. \n"},
      {"-c5", {"-c5"}, [](StartupOptions&) {}, "Warning: Argument '-c5' ignored. \n"},
      {"-c 4: the last port", {"-c", "4"}, [](StartupOptions& o) { o.commPort = 4; }, ""},
      {"an ignored -c keeps the earlier port", {"-c1", "-c", "65536", "-t"},
       [](StartupOptions& o) { o.commPort = 1; o.windowed = false; },
       "Warning: Argument '-c 65536' ignored. \n"},
      {"-H 32767 -M 32767", {"-H", "32767", "-M", "32767"}, [](StartupOptions&) {},
       "Warning: Argument '-H 32767' ignored. \nWarning: Argument '-M 32767' ignored. \n"},
      {"-H24", {"-H24"}, [](StartupOptions&) {}, "Warning: Argument '-H24' ignored. \n"},
      {"-H -24", {"-H", "-24"}, [](StartupOptions&) {}, "Warning: Argument '-H -24' ignored. \n"},
      {"-H of twenty digits", {"-H", "99999999999999999999"}, [](StartupOptions&) {},
       "Warning: Argument '-H 99999999999999999999' ignored. \n"},
      {"-M 60", {"-M", "60"}, [](StartupOptions&) {}, "Warning: Argument '-M 60' ignored. \n"},
      {"-M-60", {"-M-60"}, [](StartupOptions&) {}, "Warning: Argument '-M-60' ignored. \n"},
      {"+23:59", {"-H", "23", "-M", "59"},
       [](StartupOptions& o) { o.offsetHours = 23; o.offsetMinutes = 59; o.offsetGiven = true; }, ""},
      {"-23:59", {"-H-23", "-M-59"},
       [](StartupOptions& o) { o.offsetHours = -23; o.offsetMinutes = -59; o.offsetGiven = true; }, ""},
      {"an ignored -H keeps the earlier hours and the minutes", {"-H", "5", "-M", "30", "-H", "25"},
       [](StartupOptions& o) { o.offsetHours = 5; o.offsetMinutes = 30; o.offsetGiven = true; },
       "Warning: Argument '-H 25' ignored. \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const Parsed run = parse(c.args);
    // Ignored arguments do not fail the run: rows with warnings expect 0 as well.
    EXPECT_EQ(run.result, 0);
    StartupOptions want;
    // The default path must go in before c.expect, because the -i rows overwrite it with their own
    // name.
    std::strcpy(want.initFilePath, dflt.c_str());
    c.expect(want);
    EXPECT_EQ(describe(run.options), describe(want));
    EXPECT_EQ(run.output, c.output);
    // The count is not cleared between rows, so a key wait in one row would also fail the rows
    // after it.
    EXPECT_EQ(keys_read, 0);
  }
}

// A help request wins wherever it stands, and a leading question mark is enough, as "?x" shows.
// Comparing the whole output also proves that the valid options before it print nothing.
TEST_F(CommandLineTest, HelpAnywhereEndsWithOne) {
  const std::vector<std::vector<std::string>> cases = {
      {"?"}, {"-?"}, {"-t", "-c1", "?"}, {"-C", "-?", "-t"}, {"?x"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    // One parse may wait once, so without this the second row would read 2 in the edition that
    // waits.
    keys_read = 0;
    const Parsed run = parse(args);
    // DefaultPathThatDoesNotFit expects the same 1 for an unusable default path, so the result
    // alone does not identify help; the text does.
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.output, helpText());
    EXPECT_EQ(keys_read, fd::kEdition106 ? 0 : 1);
  }
}

// Exactly --help and --version answer (main prints their texts), without a
// key wait, and stop the scan there; any other "--" argument is an ignored
// option.
TEST_F(CommandLineTest, LongOptions) {
  struct Case {
    const char* legend;
    std::vector<std::string> args;
    int result;
    const char* output;
  };
  // The row with 90 characters after --version would be refused as too long if the scan reached
  // it; the expected empty output shows that it does not. For unknown long options the warning
  // names just "--", whatever follows the dashes.
  const Case cases[] = {
      {"--help", {"--help"}, kCommandLineHelp, ""},
      {"--version", {"--version"}, kCommandLineVersion, ""},
      {"after a warning", {"-x", "--version"}, kCommandLineVersion, "Warning: Argument -x ignored.\n"},
      {"before the short help", {"--help", "-?"}, kCommandLineHelp, ""},
      {"before a bad value", {"--version", "-i", std::string(90, 'x')}, kCommandLineVersion, ""},
      {"--helpx is an ignored option", {"--helpx"}, 0, "Warning: Argument -- ignored.\n"},
      {"--Version is an ignored option", {"--Version"}, 0, "Warning: Argument -- ignored.\n"},
      {"-- alone is an ignored option", {"--"}, 0, "Warning: Argument -- ignored.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    keys_read = 0;
    const Parsed run = parse(c.args);
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(keys_read, 0);
  }
}

// An option whose value is missing has no warning of its own: bad usage,
// the run does not start.
TEST_F(CommandLineTest, AMissingValueIsBadUsage) {
  // The option stands last in each row, so there is no next argument to take. An empty argument is
  // a different case: OptionsAndWarnings passes "-H" with "" and expects a warning and a run that
  // goes on.
  struct Case {
    std::vector<std::string> args;
    const char* output;
  };
  const Case cases[] = {
      {{"-t", "-c"}, "Error: -c needs a value: -c n (or a device path)\n"},
      {{"-i"}, "Error: -i needs a value: -i filename\n"},
      {{"-C", "-H"}, "Error: -H needs a value: -H n\n"},
      {{"-M"}, "Error: -M needs a value: -M n\n"},
  };
  for (const Case& c : cases) {
    // These rows have no legend, so the expected message names the row in a failure.
    SCOPED_TRACE(c.output);
    const Parsed run = parse(c.args);
    EXPECT_EQ(run.result, kExitUsage);
    EXPECT_EQ(run.output, c.output);
  }
}

// The help text is output; the warnings and errors go to the error stream.
TEST_F(CommandLineTest, Streams) {
  // Builds argv itself because parse() sends both streams to one capture, which would hide a text
  // written to the wrong one. Two bad arguments come before the help request, so both streams get
  // something.
  std::vector<std::string> args = {"fixdesk", "-x", "abc", "-?"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Capture out;
  Capture err;
  StartupConsole console;
  console.out = out.file();
  console.err = err.file();
  console.waitForKey = count_key;
  StartupOptions options;
  EXPECT_EQ(parseCommandLine(static_cast<int>(args.size()), argv.data(), &options, console), kExitHelp);
  // An exact comparison: it fails if any of the help text lands here, or if the scan stops at the
  // first bad argument.
  EXPECT_EQ(err.text(), "Warning: Argument -x ignored.\nWarning: Argument 'abc' ignored. \n");
  const std::string head = std::string("\nhelp: ") + (fd::kEdition106 ? "fixdesk6" : "fixdesk") + " [-Hn]";
  // rfind from position 0 can match just at the start, so this is a prefix test. The rest of the
  // text is compared in HelpAnywhereEndsWithOne.
  EXPECT_EQ(out.text().rfind(head, 0), 0u) << out.text();
}

// Oversized text stops the run with 2, unlike a bad number, which is warned about and skipped.
TEST_F(CommandLineTest, ValuesThatDoNotFitAreRefused) {
  const std::string long80(80, 'b');
  const Parsed run = parse({"-t", "-i", long80});
  EXPECT_EQ(run.result, 2);
  EXPECT_NE(run.output.find("too long (80 characters, at most 79)"), std::string::npos) << run.output;
  // The refused name must not be copied in part: the options still hold the default path.
  EXPECT_EQ(std::string(run.options.initFilePath), home.path("gpsinit.dat"));

  const std::string device(400, 'd');
  // The leading slash makes the value a device path, 401 characters long. Without it the value
  // would be taken like "-c abc", with a warning and result 0.
  const Parsed dev = parse({"-c", "/" + device});
  EXPECT_EQ(dev.result, 2);
  EXPECT_NE(dev.output.find("Device path for -c is too long"), std::string::npos) << dev.output;
}

TEST_F(CommandLineTest, DefaultPathThatDoesNotFit) {
  // The 70 characters plus "/gpsinit.dat" make 82, already more than the 79 that fit, however
  // short the temporary home's own path is.
  const std::string deep = home.path(std::string(70, 'x'));
  setenv("FIXDESK_HOME", deep.c_str(), 1);
  const Parsed run = parse({"-t"});
  EXPECT_EQ(run.result, 1);
  EXPECT_NE(run.output.find("Error: No initialization data file: the default '"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Name one with -i filename."), std::string::npos);

  // With -i the run goes on.
  const Parsed named = parse({"-t", "-i", "here.dat"});
  EXPECT_EQ(named.result, 0);
  EXPECT_STREQ(named.options.initFilePath, "here.dat");
  EXPECT_EQ(named.output, "");
}

// Ports 1 and 2 stand in both editions. Ports 3 and 4 stand in one and become 1 in the other, and
// numbers outside 1 to 4, such as 0, 5 and -2, become 1 in both. A build checks just its own
// column.
TEST(SensorComPort, EditionRule) {
  struct Case {
    int16_t given;
    int com108;
    int com106;
  };
  const Case cases[] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 1}, {4, 4, 1}, {0, 1, 1}, {5, 1, 1}, {-2, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(sensorComPort(c.given), fd::kEdition106 ? c.com106 : c.com108);
  }
}

// --listen, --record FILE, --record-both, --gpx FILE, --relay [ADDR:]PORT
// and the network lines (a daemon's raw watch is heard only).
TEST_F(CommandLineTest, ListenRecordAndRelayOptions) {
  // The last three members have defaults, so most rows can stop after the output. The values are
  // positional: a row that sets the device must also fill in gpx and relay.
  struct Case {
    const char* legend;
    std::vector<std::string> args;
    int result;
    bool listen;
    std::string record;
    bool both;
    const char* output;
    std::string gpx = "";
    std::string relay = "";
    std::string device = "";
  };
  const Case cases[] = {
      {"nothing", {}, 0, false, "", false, ""},
      {"--listen", {"--listen"}, 0, true, "", false, ""},
      {"with text mode", {"-t", "--listen"}, 0, true, "", false, ""},
      {"--record FILE", {"--record", "a.bin"}, 0, false, "a.bin", false, ""},
      {"--record=FILE", {"--record=a.bin"}, 0, false, "a.bin", false, ""},
      {"both", {"--record", "a.bin", "--record-both", "--listen"}, 0, true, "a.bin", true, ""},
      {"both before the file", {"--record-both", "--record", "a.bin"}, 0, false, "a.bin", true, ""},
      {"a name that looks like an option", {"--record", "-t"}, 0, false, "-t", false, ""},
      {"--record last", {"--record"}, 2, false, "", false, "Error: --record needs a file name: --record FILE\n"},
      {"--record= empty", {"--record="}, 2, false, "", false, "Error: --record needs a file name: --record FILE\n"},
      {"--record-both alone", {"--record-both"}, 2, false, "", true,
       "Error: --record-both needs --record FILE (what was sent goes to FILE.sent).\n"},
      {"--listening is an ignored option", {"--listening"}, 0, false, "", false, "Warning: Argument -- ignored.\n"},
      {"--recorder is an ignored option", {"--recorder"}, 0, false, "", false, "Warning: Argument -- ignored.\n"},
      {"--gpx FILE", {"--gpx", "t.gpx", "-t"}, 0, false, "", false, "", "t.gpx"},
      {"--gpx=FILE", {"--gpx=t.gpx"}, 0, false, "", false, "", "t.gpx"},
      {"--gpx last", {"--gpx"}, 2, false, "", false, "Error: --gpx needs a file name: --gpx FILE\n"},
      {"--gpx= empty", {"--gpx="}, 2, false, "", false, "Error: --gpx needs a file name: --gpx FILE\n"},
      {"--gpxfile is an ignored option", {"--gpxfile"}, 0, false, "", false, "Warning: Argument -- ignored.\n"},
      {"--relay PORT", {"--relay", "4000"}, 0, false, "", false, "", "", "4000"},
      {"--relay=ADDR:PORT", {"--relay=0.0.0.0:4000"}, 0, false, "", false, "", "", "0.0.0.0:4000"},
      {"--relay last", {"--relay"}, 2, false, "", false, "Error: --relay needs a port: --relay [ADDR:]PORT\n"},
      {"--relay= empty", {"--relay="}, 2, false, "", false, "Error: --relay needs a port: --relay [ADDR:]PORT\n"},
      {"--relayed is an ignored option", {"--relayed"}, 0, false, "", false, "Warning: Argument -- ignored.\n"},
      {"tcp:// drives the sensor", {"-c", "tcp://host:4000"}, 0, false, "", false, "", "", "", "tcp://host:4000"},
      {"gpsd:// listens", {"-c", "gpsd://host/dev/ttyUSB0"}, 0, true, "", false, "", "", "", "gpsd://host/dev/ttyUSB0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const Parsed run = parse(c.args);
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.options.listenOnly, c.listen);
    EXPECT_EQ(run.options.recordPath, c.record);
    EXPECT_EQ(run.options.recordSent, c.both);
    EXPECT_EQ(run.options.gpxPath, c.gpx);
    EXPECT_EQ(run.options.relayAddress, c.relay);
    EXPECT_EQ(std::string(run.options.commDevice), c.device);
  }
}

// --serve [ADDR:]PORT and --shm UNIT: the address is checked when the
// server opens, the unit here.
TEST_F(CommandLineTest, ShareOptions) {
  // In shm, -1 means that no unit was given, because 0 is a valid unit.
  struct Case {
    const char* legend;
    std::vector<std::string> args;
    int result;
    std::string serve;
    int16_t shm;
    const char* output;
  };
  // A unit outside 0 to 3 ends the run with 2, where a bad -c number would just be ignored. "10"
  // is refused as a whole rather than read as unit 1.
  const Case cases[] = {
      {"nothing", {}, 0, "", -1, ""},
      {"--serve PORT", {"--serve", "2947"}, 0, "2947", -1, ""},
      {"--serve=ADDR:PORT", {"--serve=0.0.0.0:2947"}, 0, "0.0.0.0:2947", -1, ""},
      {"--shm 0", {"--shm", "0"}, 0, "", 0, ""},
      {"--shm=3 with --serve", {"--shm=3", "--serve", "1"}, 0, "1", 3, ""},
      {"--serve last", {"--serve"}, 2, "", -1, "Error: --serve needs a port: --serve [ADDRESS:]PORT\n"},
      {"--shm 4", {"--shm", "4"}, 2, "", -1, "Error: --shm needs a unit from 0 to 3: --shm UNIT\n"},
      {"--shm 10", {"--shm", "10"}, 2, "", -1, "Error: --shm needs a unit from 0 to 3: --shm UNIT\n"},
      {"--shm last", {"--shm"}, 2, "", -1, "Error: --shm needs a unit from 0 to 3: --shm UNIT\n"},
      {"--server is an ignored option", {"--server"}, 0, "", -1, "Warning: Argument -- ignored.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const Parsed run = parse(c.args);
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.options.serveAddress, c.serve);
    EXPECT_EQ(run.options.shmUnit, c.shm);
  }
}

// A listen-only run needs no initialization data file, so a default that
// does not fit does not stop it.
TEST_F(CommandLineTest, ListenNeedsNoDefaultFile) {
  const std::string deep = home.path(std::string(70, 'x'));
  setenv("FIXDESK_HOME", deep.c_str(), 1);
  // The control run: with the same home and without --listen the path is refused, so the 0 below
  // is due to --listen alone.
  EXPECT_EQ(parse({"-t"}).result, 1);
  EXPECT_EQ(parse({"-t", "--listen"}).result, 0);
}

}  // namespace
