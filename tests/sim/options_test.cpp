/*
 * Turns command lines into Options values or error messages through parse_options, without
 * starting the simulator. Good argument lists are paired with a callback that inspects the filled
 * Options, bad ones with text that the error must contain. Both tables go through parse(), which
 * supplies the program name that a real argument list starts with. Each row gets its own Options
 * and error string, so no row depends on what an earlier one left behind. A last test ties the
 * help text and the parser to one list of option names.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "sim/options.h"

using fd::sim::Options;

namespace {

// The list is taken by value, so inserting the program name at index 0 leaves the table's row
// alone: {"--lat", "91"} arrives as three arguments. No null pointer follows the last one, so the
// parser has to go by the count.
bool parse(std::vector<const char*> args, Options& o, std::string& error) {
  args.insert(args.begin(), "fixdesk-sim");
  return fd::sim::parse_options(static_cast<int>(args.size()), args.data(), o, error);
}

}  // namespace

TEST(SimOptions, GoodCommandLines) {
  struct Case {
    const char* legend;
    std::vector<const char*> args;
    std::function<void(const Options&)> check;
  };
  const Case cases[] = {
      {"defaults", {}, [](const Options& o) {
         EXPECT_EQ(o.sensor.edition, 108);
         EXPECT_EQ(o.sensor.fix_delay_s, 90);
         EXPECT_EQ(o.sensor.utc_offset_s, 18);
         EXPECT_FALSE(o.sensor.start_unix);
       }},
      {"position and motion", {"--lat", "20.5", "--lon=-87.1", "--alt", "12", "--course", "90", "--speed", "3"},
       [](const Options& o) {
         // Angles are given in degrees and kept in radians: 20.5 becomes about 0.358. The row also
         // mixes both ways of writing a value, "--lat 20.5" and "--lon=-87.1".
         EXPECT_NEAR(o.sensor.start.lat, 20.5 * fd::sim::kDeg, 1e-12);
         EXPECT_NEAR(o.sensor.start.lon, -87.1 * fd::sim::kDeg, 1e-12);
         EXPECT_EQ(o.sensor.start.alt, 12);
         EXPECT_EQ(o.sensor.speed_mps, 3);
       }},
      {"start state and times", {"--start", "warm", "--fix-delay", "2", "--almanac-time", "5", "--speed-up", "10"},
       [](const Options& o) {
         EXPECT_EQ(o.sensor.start_state, fd::sim::StartState::Warm);
         EXPECT_EQ(o.sensor.fix_delay_s, 2);
         // The row sets no warm delay, so it is derived as a sixth of the fix delay: 2 / 6 = 0.333
         // s.
         EXPECT_NEAR(o.sensor.warm_delay(), 2.0 / 6, 1e-9);
         EXPECT_EQ(o.sensor.almanac_time_s, 5);
         EXPECT_EQ(o.speed_up, 10);
       }},
      {"start time as a date", {"--start-time", "2024-05-01T12:00:00"},
       [](const Options& o) { EXPECT_EQ(o.sensor.start_unix, 1714564800); }},
      {"faults", {"--seed", "9", "--noise", "0.5", "--no-answer", "0x21,38", "--late-answer", "0x1F:500",
                  "--silence", "10:2.5", "--hangup", "30"},
       [](const Options& o) {
         const auto& f = o.sensor.faults;
         EXPECT_EQ(f.seed, 9u);
         EXPECT_EQ(f.noise, 0.5);
         // Ids may be mixed hex and decimal in one list: 38 is 0x26.
         EXPECT_EQ(f.no_answer, (std::set<uint8_t>{0x21, 0x26}));
         EXPECT_EQ(f.late_answer.at(0x1F), 500);
         // The value is start:duration in seconds, stored as start and end in ms: 10 s plus 2.5 s
         // ends at 12500. The late answer's 500 above is stored as given, while the hangup time
         // below is also scaled from seconds.
         EXPECT_EQ(f.silence.at(0), (std::pair<int64_t, int64_t>{10000, 12500}));
         EXPECT_EQ(f.hangup_ms, 30000);
       }},
      {"line", {"--device", "/dev/null", "--wake-line", "cd", "--edition", "106", "--asleep", "--refuse-time"},
       [](const Options& o) {
         EXPECT_EQ(o.device, "/dev/null");
         EXPECT_EQ(o.wake, fd::sim::WakeLine::Cd);
         EXPECT_EQ(o.sensor.edition, 106);
         EXPECT_TRUE(o.sensor.start_asleep);
         EXPECT_TRUE(o.sensor.refuse_time);
       }},
      {"replay", {"--replay", "capture.bin", "--loop", "--rate", "2000", "--link", "/tmp/x"},
       [](const Options& o) {
         EXPECT_EQ(o.replay, "capture.bin");
         EXPECT_TRUE(o.loop);
         EXPECT_EQ(o.rate, 2000);
         EXPECT_EQ(o.link, "/tmp/x");
       }},
      {"replay at the line's rate, once", {"--replay", "capture.bin"},
       [](const Options& o) {
         EXPECT_FALSE(o.loop);
         // A rate of 0 on the command line is refused (see the bad table), so 0 here can only come
         // from leaving the option out.
         EXPECT_EQ(o.rate, 0) << "0: the line's rate";
       }},
      {"version", {"--version"}, [](const Options& o) { EXPECT_TRUE(o.version); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Options o;
    std::string error;
    // Fatal, because the callback has nothing sound to inspect after a failed parse. It ends the
    // whole test, so later rows don't run.
    ASSERT_TRUE(parse(c.args, o, error)) << error;
    c.check(o);
  }
}

TEST(SimOptions, BadCommandLinesSayWhy) {
  struct Case {
    const char* legend;
    std::vector<const char*> args;
    // Searched for inside the error, not compared with all of it: "for --edition" pins only the
    // option, "bad value '91'" only the value.
    const char* message;
  };
  const Case cases[] = {
      {"unknown", {"--frobnicate"}, "unknown option '--frobnicate'"},
      {"missing value", {"--lat"}, "needs a value"},
      {"not a number", {"--lat", "north"}, "bad value 'north' for --lat"},
      {"out of range", {"--lat", "91"}, "bad value '91'"},
      {"trailing junk", {"--speed", "3m"}, "bad value '3m'"},
      {"probability above 1", {"--drop", "1.5"}, "bad value '1.5'"},
      {"edition", {"--edition", "107"}, "for --edition"},
      {"id out of range", {"--no-answer", "0x121"}, "for --no-answer"},
      {"late without delay", {"--late-answer", "0x21"}, "for --late-answer"},
      {"flag with value", {"--asleep=1"}, "takes no value"},
      {"loop without a replay", {"--loop"}, "go with --replay"},
      {"rate without a replay", {"--rate", "100"}, "go with --replay"},
      {"rate of nothing", {"--replay", "x.bin", "--rate", "0"}, "bad value '0' for --rate"},
      {"replay of no file", {"--replay", ""}, "bad value '' for --replay"},
      {"link and device", {"--link", "/tmp/x", "--device", "/dev/null"}, "exclude each other"},
      {"bad date", {"--start-time", "yesterday"}, "for --start-time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Options o;
    std::string error;
    EXPECT_FALSE(parse(c.args, o, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// The names are listed by hand, so a new option is covered only once it is added here. The help
// must mention each name, and the parser must know it.
TEST(SimOptions, HelpNamesEveryOption) {
  for (const char* name : {"--link", "--device", "--wake-line", "--asleep", "--edition", "--lat", "--lon", "--alt",
                           "--course", "--speed", "--start", "--fix-delay", "--warm-fix-delay", "--almanac-time",
                           "--start-time", "--utc-offset", "--speed-up", "--answer-delay", "--refuse-time",
                           "--jitter", "--seed", "--noise", "--drop", "--double", "--truncate", "--overlong",
                           "--wrong-length", "--no-answer", "--late-answer", "--silence", "--hangup",
                           "--transcript", "--replay", "--loop", "--rate", "--help", "--version"}) {
    EXPECT_NE(std::string(fd::sim::kHelpText).find(name), std::string::npos) << name;
    Options o;
    std::string error;
    // The result is ignored: flags take no value, and 1 may be a bad value for other options. Only
    // an error that calls the name itself unknown counts.
    parse({name, "1"}, o, error);
    EXPECT_EQ(error.find(std::string("unknown option '") + name), std::string::npos) << error;
  }
}
