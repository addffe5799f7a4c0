// fixdesk-dump [--format F] [FILE | DEVICE | URL | -]: what a receiver said, read
// from a recording of its line or live from the line itself.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/dump/dump_capture.h"
#include "platform/pc/line_net.h"
#include "tools/dump/input.h"

#ifndef FIXDESK_VERSION
// Stands in when the build does not define the version, so --version always has something to
// print.
#define FIXDESK_VERSION "unknown"
#endif

namespace {

// Repeats by hand what main accepts and returns, so a new option, format or exit status has to be
// added here too.
constexpr const char* kUsage =
    "usage: fixdesk-dump [--format text|csv|json|gpx] [FILE | DEVICE | URL | -]\n"
    "Decodes the byte stream of the GPS sensor's line through the sensor library.\n"
    "\n"
    "  FILE          a recording of the line, read to its end\n"
    "  DEVICE        a serial device or pseudo-terminal: opened at 9600 baud,\n"
    "                8 data bits, odd parity, 1 stop bit and decoded live\n"
    "                until Ctrl-C\n"
    "  tcp://HOST:PORT  a line served over TCP (ser2net, fixdesk --relay),\n"
    "                decoded live until Ctrl-C or the connection ends\n"
    "  gpsd://HOST[:PORT][/DEVICE]  the device's own bytes through gpsd's\n"
    "                raw watch (port 2947), the same way\n"
    "  -             standard input, read to its end (also when no FILE is given)\n"
    "  -f, --format  text  the library's reports and a line for every other\n"
    "                      decoded packet, packet counts at the end (default)\n"
    "                csv   one row per position: date and time, latitude,\n"
    "                      longitude, height, fix mode, DOPs, satellites used\n"
    "                json  one object per packet, one a line\n"
    "                gpx   a GPX 1.1 track of the positions\n"
    "  -h, --help    this text\n"
    "      --version the program's version\n"
    "\n"
    "Times are ISO 8601 dates and times. They are UTC once a GPS time packet\n"
    "(0x41) gives the GPS-UTC offset, else GPS time; the text format says which\n"
    "in its \"Time scale:\" line, csv and json in a time_scale field. The week\n"
    "number of a recording is taken from its first GPS time packet, so earlier\n"
    "positions are dated too. A week below 1024 (counted modulo 1024) is taken\n"
    "in the 1024-week era that agrees with the packet's GPS-UTC offset, else\n"
    "in the era nearest 2024-01-01.\n"
    "\n"
    "Exit status: 0 done, 1 the input could not be read, 2 bad usage. Errors\n"
    "go to the standard error.\n";

// Returns the exit status for bad usage, so main can report and leave in one statement.
int usage_error(const char* what, const char* arg) {
  std::fprintf(stderr, "fixdesk-dump: %s '%s'\nTry 'fixdesk-dump --help'.\n", what, arg);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  DumpFormat format = DumpFormat::text;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // Acts as soon as it is met: arguments after it are not checked, but a bad one before it has
    // already ended the program.
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(a, "--version") == 0) {
      std::printf("fixdesk-dump (FIXDESK) %s\n", FIXDESK_VERSION);
      return 0;
    }
    const char* name = nullptr;
    // 9 is the length of "--format=", so "--format=csv" leaves name at "csv".
    if (std::strncmp(a, "--format=", 9) == 0) {
      name = a + 9;
    } else if (std::strcmp(a, "--format") == 0 || std::strcmp(a, "-f") == 0) {
      // Steps on to the value, so the loop does not take it for an input. Without this test a
      // trailing -f would hand on the null pointer at argv[argc].
      if (++i == argc) return usage_error("missing format after", a);
      name = argv[i];
    } else if (a[0] == '-' && a[1] != '\0') {
      // A lone "-" does not match the test above and goes on to be taken as the input path.
      return usage_error("unknown option", a);
    } else if (path) {
      return usage_error("more than one input:", a);
    } else {
      path = a;
    }
    // name is null unless this argument was a format option. When the option is repeated, the last
    // format counts.
    if (name && !dump_format_from_name(name, &format)) return usage_error("unknown format", name);
  }
  if (!path) path = "-";

  std::string error;
  const bool net = pc_is_net_path(path);
  // The network test comes first, so a URL is never looked up as a file.
  if (net || dump_is_device(path)) {
    char why[1024];
    const int fd = net ? pc_net_open(path, why, sizeof why) : dump_open_device(path, &error);
    if (fd < 0) {
      // The two open calls report differently, one into the buffer and the other into the string,
      // so the message is picked by the same flag.
      std::fprintf(stderr, "%s\n", net ? why : error.c_str());
      return 1;
    }
    // Goes to the standard error, so the standard output holds nothing but decoded data and can be
    // piped. Both texts take the path as their one argument.
    std::fprintf(stderr, net ? "fixdesk-dump: reading %s until Ctrl-C\n"
                             : "fixdesk-dump: reading %s at 9600 8-O-1 until Ctrl-C\n", path);
    DumpSession session;
    // No time is passed, since a live line cannot be read ahead; fixes before the first time
    // packet have no week to be dated by.
    dump_begin(&session, stdout, format, nullptr);
    const bool ok = dump_live(fd, path, &session, &error);
    // Runs before the result is tested, so the output is finished after a read error too. The
    // descriptor needs no close here: dump_live has done it.
    dump_end(&session);
    if (!ok) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  // Reached by regular files, pipes and standard input, and also by a path that cannot be opened,
  // whose reason is reported from here.
  if (!dump_stream(path, stdout, format, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
