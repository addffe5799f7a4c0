/*
 * Turns the simulator's command line into an Options record, and holds the help and version texts.
 * parse_options looks each argument up in the kSpecs table and passes its value to that entry's
 * setter, which checks the range and stores the result. Setters report only success or failure;
 * parse_options words the error message. Rules that join several options are checked once all
 * arguments are read, so the order of options does not matter to them.
 */
#include "sim/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>

namespace fd::sim {

// Nothing here is generated from kSpecs: a new option, a changed range or a changed default has to
// be written into this text by hand as well.
const char kHelpText[] = R"(Usage: fixdesk-sim [options]
       fixdesk-sim --replay FILE [--loop] [--rate BYTES_PER_S] [--link PATH | --device PATH]
Simulated GPS sensor on a pseudo-terminal (default) or a serial device.
Prints the path the program should open on stdout (one line) once ready.
Stops cleanly on SIGINT or SIGTERM. SIGUSR1 wakes the sensor, SIGUSR2 puts
it to sleep (for lines without a wake line, such as a pseudo-terminal).

Line:
  --link PATH           also make a symlink PATH to the pseudo-terminal (printed instead)
  --device PATH         open a serial device instead (9600 baud, 8 data bits, odd parity, 1 stop bit)
  --wake-line L         modem input carrying the program's DTR: none, dsr, cd or cts
                        (default: dsr on a device, none on a pseudo-terminal = always awake)
  --asleep              start asleep (until the wake line rises or SIGUSR1)
  --edition E           108 (default) or 106: 0x44 selection instead of 0x6D, and only
                        the requests that edition uses
Receiver:
  --model M             standard (default) or timing: a timing receiver that surveys its
                        position, then holds it and sends primary and supplemental timing
                        and a selection with a count each second
  --survey-time S       timing model: seconds of self-survey after the first fix (default 30)
  --lat DEG --lon DEG --alt M   start position (default 45.0 7.0 300)
  --course DEG          true course of motion, degrees from north (default 0)
  --speed M/S           speed over ground (default 0: static)
  --start cold|warm     cold: no almanac, time or position (default); warm: all three
  --fix-delay S         cold start: seconds to the first fix (default 90)
  --warm-fix-delay S    seconds to a fix once almanac, time and position are known
                        (default fix-delay / 6)
  --almanac-time S      seconds after the first fix until the almanac is collected (default 750)
  --start-time T        simulated UTC at start: seconds since 1970 or YYYY-MM-DDTHH:MM:SS
                        (default: now)
  --utc-offset S        GPS-UTC offset in seconds (default 18)
  --speed-up F          run the simulated clock F times faster than real time (default 1)
  --answer-delay MS     simulated milliseconds before an answer goes out (default 30)
  --refuse-time         answer 'N' to every set-time request
  --jitter M            position noise in metres (default 2)
Faults (reproducible from the seed):
  --seed N              seed of the sky details, noise and faults (default 1)
  --noise P             chance per packet of 1..8 noise bytes before it
  --drop P              chance per byte of dropping it
  --double P            chance per byte of sending it twice
  --truncate P          chance per packet of cutting it short
  --overlong P          chance per packet of 300 extra data bytes
  --wrong-length P      chance per packet of one data byte too few or too many
  --no-answer IDS       never answer these request ids (e.g. 0x21,0x26)
  --late-answer ID:MS   answer request id ID MS milliseconds late (repeatable)
  --silence FROM:SECS   send nothing and ignore input for SECS seconds from FROM (repeatable)
  --hangup S            the line goes away S seconds after start (the simulator then exits)
Replay (instead of the simulated receiver):
  --replay FILE         play a recorded byte stream on the line as the receiver sent it,
                        answering nothing; it waits while nobody holds the line open
  --loop                start again from the beginning at the end of the recording
  --rate B              bytes per second (default 873: the line's 9600 baud, 11 bits a byte)
Output:
  --transcript FILE     write every packet received and sent, decoded, with times
                        (with --replay: each chunk sent)
  --help                this text
  --version             the program's version
Exit status: 0 stopped by a signal or after a hang-up, 1 the line or the
transcript cannot be made, 2 bad usage (also a recording that is missing or
empty). Errors go to the standard error.
)";

// FIXDESK_VERSION has to be a string literal from the build, because it is joined to its
// neighbours at compile time.
const char kVersionText[] = "fixdesk-sim (FIXDESK) " FIXDESK_VERSION "\n";

namespace {

// The whole string must be a number: "5x" leaves end on the x and is refused, as are an empty
// string, infinity and NaN. Both limits are allowed values, and out is written only on success.
bool to_double(const std::string& s, double lo, double hi, double& out) {
  char* end = nullptr;
  // strtod reports a range error only through errno and does not clear it on success, so an old
  // error would otherwise refuse a good number.
  errno = 0;
  double v = std::strtod(s.c_str(), &end);
  if (s.empty() || *end != '\0' || errno != 0 || !std::isfinite(v) || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Works as to_double does, for whole numbers. Base 0 also reads a leading zero as octal: "010" is
// 8, and "08" is refused because parsing stops at the 8.
bool to_long(const std::string& s, long long lo, long long hi, long long& out) {
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(s.c_str(), &end, 0);  // base 0: 0x21 and 33 both work
  if (s.empty() || *end != '\0' || errno != 0 || v < lo || v > hi) return false;
  out = v;
  return true;
}

bool to_time(const std::string& s, int64_t& out) {
  long long v;
  // Plain seconds are tried first. A date such as 2024-05-01T12:00:00 stops the number parser at
  // the first dash, so it falls through to the date form below.
  if (to_long(s, 0, 4102444800LL, v)) { out = v; return true; }
  std::tm tm{};
  const char* end = strptime(s.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
  if (!end || *end != '\0') return false;
  // timegm takes the fields as UTC, whatever time zone the host is set to. Since out is written
  // before the final check, a caller should use it only after a true result.
  out = timegm(&tm);
  return out >= 315964800;
}

// "A:B" into two parts.
bool split_pair(const std::string& s, std::string& a, std::string& b) {
  // Cuts at the first colon: "0x21:500" gives "0x21" and "500". Either part may come out empty;
  // the number parsers that get the parts refuse that.
  auto colon = s.find(':');
  if (colon == std::string::npos) return false;
  a = s.substr(0, colon);
  b = s.substr(colon + 1);
  return true;
}

using Setter = std::function<bool(Options&, const std::string&)>;

// One command line option. set returns false for a value it does not accept; an option that takes
// no value gets an empty string.
struct Spec {
  const char* name;
  bool takes_value;
  Setter set;
};

// The setter runs long after this function has returned, so it captures the member pointer and the
// limits by copy.
Setter number(double Config::*field, double lo, double hi) {
  return [=](Options& o, const std::string& v) { return to_double(v, lo, hi, o.sensor.*field); };
}
// Parsing goes through a long long so that the range is checked before narrowing. The limits given
// in the table must therefore fit in an int.
Setter integer(int Config::*field, long long lo, long long hi) {
  return [=](Options& o, const std::string& v) {
    long long n;
    if (!to_long(v, lo, hi, n)) return false;
    o.sensor.*field = static_cast<int>(n);
    return true;
  };
}
// Each fault option is a probability, so 0 and 1 are both accepted and anything outside them is
// refused.
Setter fault(double FaultConfig::*field) {
  return [=](Options& o, const std::string& v) { return to_double(v, 0, 1, o.sensor.faults.*field); };
}
// The limit applies to the value in degrees as typed, before kDeg scales it for storage.
Setter degrees(double Geodetic::*field, double limit) {
  return [=](Options& o, const std::string& v) {
    double d;
    if (!to_double(v, -limit, limit, d)) return false;
    o.sensor.start.*field = d * kDeg;
    return true;
  };
}

// Names must be unique, as the lookup compares whole names. Most setters overwrite, so the last
// use of a repeated option counts; --no-answer, --late-answer and --silence collect their values
// instead.
const Spec kSpecs[] = {
    {"--link", true, [](Options& o, const std::string& v) { o.link = v; return !v.empty(); }},
    {"--device", true, [](Options& o, const std::string& v) { o.device = v; return !v.empty(); }},
    {"--wake-line", true,
     [](Options& o, const std::string& v) {
       const std::pair<const char*, WakeLine> names[] = {
           {"none", WakeLine::None}, {"dsr", WakeLine::Dsr}, {"cd", WakeLine::Cd}, {"cts", WakeLine::Cts}};
       // An unknown name leaves o.wake as it was and returns false.
       for (auto& [n, w] : names)
         if (v == n) { o.wake = w; return true; }
       return false;
     }},
    {"--asleep", false, [](Options& o, const std::string&) { o.sensor.start_asleep = true; return true; }},
    {"--edition", true,
     [](Options& o, const std::string& v) {
       // Any other word stores 108 here, but the false result below makes parse_options stop with
       // an error. --model and --start work in the same way.
       o.sensor.edition = v == "106" ? 106 : 108;
       return v == "106" || v == "108";
     }},
    {"--model", true,
     [](Options& o, const std::string& v) {
       o.sensor.model = v == "timing" ? Model::Timing : Model::Standard;
       return v == "timing" || v == "standard";
     }},
    {"--survey-time", true, number(&Config::survey_s, 0, 86400)},
    {"--lat", true, degrees(&Geodetic::lat, 89.9)},
    {"--lon", true, degrees(&Geodetic::lon, 180)},
    {"--alt", true, [](Options& o, const std::string& v) { return to_double(v, -500, 20000, o.sensor.start.alt); }},
    {"--course", true, number(&Config::course_deg, -360, 360)},
    {"--speed", true, number(&Config::speed_mps, 0, 500)},
    {"--start", true,
     [](Options& o, const std::string& v) {
       o.sensor.start_state = v == "warm" ? StartState::Warm : StartState::Cold;
       return v == "warm" || v == "cold";
     }},
    {"--fix-delay", true, number(&Config::fix_delay_s, 0, 86400)},
    {"--warm-fix-delay", true, number(&Config::warm_fix_delay_s, 0, 86400)},
    {"--almanac-time", true, number(&Config::almanac_time_s, 0, 86400)},
    {"--start-time", true,
     [](Options& o, const std::string& v) {
       int64_t t;
       // Parsed into a local, so a refused date does not reach the options.
       if (!to_time(v, t)) return false;
       o.sensor.start_unix = t;
       return true;
     }},
    {"--utc-offset", true, integer(&Config::utc_offset_s, 0, 100)},
    {"--speed-up", true, [](Options& o, const std::string& v) { return to_double(v, 0.01, 1000, o.speed_up); }},
    {"--answer-delay", true, integer(&Config::answer_delay_ms, 0, 60000)},
    {"--refuse-time", false, [](Options& o, const std::string&) { o.sensor.refuse_time = true; return true; }},
    {"--jitter", true, number(&Config::jitter_m, 0, 1000)},
    {"--seed", true,
     [](Options& o, const std::string& v) {
       long long n;
       // The upper limit is the largest 32-bit value, so the cast below loses nothing.
       if (!to_long(v, 0, 0xFFFFFFFFLL, n)) return false;
       o.sensor.faults.seed = static_cast<uint32_t>(n);
       return true;
     }},
    {"--noise", true, fault(&FaultConfig::noise)},
    {"--drop", true, fault(&FaultConfig::drop)},
    {"--double", true, fault(&FaultConfig::doubled)},
    {"--truncate", true, fault(&FaultConfig::truncate)},
    {"--overlong", true, fault(&FaultConfig::overlong)},
    {"--wrong-length", true, fault(&FaultConfig::wrong_length)},
    {"--no-answer", true,
     [](Options& o, const std::string& v) {
       size_t from = 0;
       // For "0x21,0x26" the first comma is at 4, so the second round starts at 5 and ends the
       // loop as no comma follows. The test is <= so that a trailing comma still gives a last,
       // empty item, which to_long refuses.
       while (from <= v.size()) {
         size_t comma = v.find(',', from);
         std::string one = v.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
         long long id;
         if (!to_long(one, 0, 255, id)) return false;
         // Ids are stored as they are read, so those ahead of a bad one are already in the set
         // when the option fails. Duplicates have no effect.
         o.sensor.faults.no_answer.insert(static_cast<uint8_t>(id));
         if (comma == std::string::npos) break;
         from = comma + 1;
       }
       return true;
     }},
    {"--late-answer", true,
     [](Options& o, const std::string& v) {
       std::string a, b;
       long long id, late;
       // The delay must be at least 1 ms. Naming the same id again replaces its earlier delay.
       if (!split_pair(v, a, b) || !to_long(a, 0, 255, id) || !to_long(b, 1, 3600000, late)) return false;
       o.sensor.faults.late_answer[static_cast<uint8_t>(id)] = late;
       return true;
     }},
    {"--silence", true,
     [](Options& o, const std::string& v) {
       std::string a, b;
       double from, len;
       if (!split_pair(v, a, b) || !to_double(a, 0, 1e7, from) || !to_double(b, 0, 1e7, len)) return false;
       // The option gives a start and a length in seconds, while the record keeps start and end in
       // milliseconds: "10:2.5" becomes 10000 to 12500.
       int64_t f = std::llround(from * 1000);
       o.sensor.faults.silence.push_back({f, f + std::llround(len * 1000)});
       return true;
     }},
    {"--hangup", true,
     [](Options& o, const std::string& v) {
       double s;
       if (!to_double(v, 0, 1e7, s)) return false;
       // A time of 0 still fills the optional, which keeps it distinct from no hang-up at all.
       o.sensor.faults.hangup_ms = std::llround(s * 1000);
       return true;
     }},
    {"--replay", true, [](Options& o, const std::string& v) { o.replay = v; return !v.empty(); }},
    {"--loop", false, [](Options& o, const std::string&) { o.loop = true; return true; }},
    {"--rate", true, [](Options& o, const std::string& v) { return to_double(v, 1, 1e7, o.rate); }},
    {"--version", false, [](Options& o, const std::string&) { o.version = true; return true; }},
    {"--transcript", true, [](Options& o, const std::string& v) { o.transcript = v; return !v.empty(); }},
    {"--help", false, [](Options& o, const std::string&) { o.help = true; return true; }},
    {"-h", false, [](Options& o, const std::string&) { o.help = true; return true; }},
};

}  // namespace

// Stops at the first error with a message in error. Options handled before it stay set in o, so
// the record is only meaningful after a true result.
bool parse_options(int argc, const char* const* argv, Options& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i], value;
    bool inline_value = false;
    // Splits "--lat=45.5" into name and value at the first equals sign, so a value may itself
    // contain one. Arguments without two leading dashes are left whole.
    if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
      inline_value = true;
    }
    const Spec* spec = nullptr;
    // Only a full match counts; shortened option names are not recognised.
    for (const Spec& s : kSpecs)
      if (arg == s.name) spec = &s;
    if (!spec) {
      error = "unknown option '" + arg + "' (see --help)";
      return false;
    }
    // An inline value counts as given even when empty: "--link=" does not take the next argument,
    // and its setter then refuses the empty string.
    if (spec->takes_value && !inline_value) {
      if (i + 1 >= argc) {
        error = "option " + arg + " needs a value (see --help)";
        return false;
      }
      // The next argument is taken whatever it looks like, which lets "--lat -33.9" work. Moving i
      // on keeps it from being read as an option itself.
      value = argv[++i];
    } else if (!spec->takes_value && inline_value) {
      error = "option " + arg + " takes no value";
      return false;
    }
    if (!spec->set(o, value)) {
      error = "bad value '" + value + "' for " + arg + " (see --help)";
      return false;
    }
  }
  if (!o.link.empty() && !o.device.empty()) {
    error = "--link and --device exclude each other";
    return false;
  }
  // A rate of 0 means that none was given; the --rate setter accepts nothing below 1, so the two
  // cannot be confused.
  if (o.replay.empty() && (o.loop || o.rate != 0)) {
    error = "--loop and --rate go with --replay";
    return false;
  }
  // --help and --version only set flags, so a bad argument anywhere on the line still gives an
  // error.
  return true;
}

}  // namespace fd::sim
