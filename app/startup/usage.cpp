/*
 * Holds the long help and the version line as fixed texts and writes them to the stream the caller
 * passes. The help is put together from pieces in a set order: a heading with the program's name,
 * the port lines of this edition, then the body, the menus and the closing part that both editions
 * share. The edition constant picks the name, the port lines and the edition number, so one source
 * serves both programs. The version line is built in one place, and SensorStartup also hands it to
 * the GPX track.
 */
#include "app/startup/usage.h"

#include "platform/host/console.h"
#include "platform/edition.h"

#ifndef FIXDESK_VERSION
#error "FIXDESK_VERSION must be set by the build (the project's version)"
#endif

namespace {

// The COM ports this edition's driver has.
constexpr const char* kPorts108 =
    "  -c n         the sensor's COM port: 1 to 4 are COM1 to COM4, which are\n"
    "               /dev/ttyS0 to /dev/ttyS3 (default 2; others are ignored)\n";
// This mapping is written down three times: here, in the editions part of kEnd, and in
// sensorComPort, which does the work (1, 3 and 4 give 1; 2 gives 2). A change to one needs the
// other two.
constexpr const char* kPorts106 =
    "  -c n         the sensor's COM port: 2 is COM2 (/dev/ttyS1, the default);\n"
    "               1, 3 and 4 are COM1 (/dev/ttyS0); others are ignored\n";

constexpr const char* kBody =
    "  -c path      the device the sensor is wired to: a value holding '/',\n"
    "               e.g. -c /dev/ttyUSB0 (9600 baud, 8 data bits, odd parity,\n"
    "               1 stop bit; DTR wakes the sensor); or on the network:\n"
    "               tcp://HOST:PORT a line served over TCP (ser2net, another\n"
    "               FIXDESK's --relay), both ways; gpsd://HOST[:PORT][/DEV]\n"
    "               the device's bytes from gpsd's raw watch (port 2947),\n"
    "               listen only. A connection that ends is made again\n"
    "               once a second.\n"
    "  -i file      the initialization data file (default: gpsinit.dat in the\n"
    "               program's directory)\n"
    "  -H n         local time offset from UTC, hours, -23 to 23 (e.g. -H-5)\n"
    "  -M n         local time offset from UTC, minutes, -59 to 59\n"
    "  -C           colour monitor (default: black and white)\n"
    "  -I           hand the sensor only its I/O options, not the stored data\n"
    "               and time (the file is still rewritten)\n"
    "  -t           text mode: initialize the sensor, print what it was given\n"
    "               and what it holds at the end, rewrite the file, and end\n"
    "  --listen     listen only: open the line and send nothing at all (no\n"
    "               sensor initialization, satellite or almanac requests; DTR\n"
    "               is raised, which sends no byte); the initialization data\n"
    "               file is neither read nor written. For a sensor another\n"
    "               program drives, a line without its transmit wire, or a\n"
    "               replayed recording. With -t: a report line per position\n"
    "               until Ctrl-C\n"
    "  --record FILE\n"
    "               append every byte received from the line to FILE as it\n"
    "               arrived (written out each second); replay it with\n"
    "               fixdesk-sim --replay FILE, decode it with fixdesk-dump\n"
    "  --record-both\n"
    "               with --record: what the program sent goes to FILE.sent\n"
    "  --relay [ADDR:]PORT\n"
    "               copy the bytes received from the sensor to every TCP\n"
    "               client on PORT (ADDR 127.0.0.1 by default); clients only\n"
    "               listen, one that falls behind is dropped. A second\n"
    "               monitor: fixdesk --listen -c tcp://HOST:PORT\n"
    "  --gpx FILE   write a GPX 1.1 track to FILE: a point per new fix (UTC\n"
    "               time, elevation, fix, satellites, DOPs), each written at\n"
    "               once, the file whole at every moment; a track written\n"
    "               before goes on in a new segment (windowed, -t --listen)\n"
    "  --serve [ADDRESS:]PORT\n"
    "               serve the fixes to programs that speak the JSON protocol of\n"
    "               Linux GPS clients (cgps, gpspipe -w, maps) on ADDRESS\n"
    "               (default 127.0.0.1); nothing they send reaches the sensor\n"
    "  --shm UNIT   each second, hand the sensor's time to the time daemons\n"
    "               (chrony: refclock SHM UNIT; ntpd: server 127.127.28.UNIT)\n"
    "               through their shared-memory segment UNIT, 0 to 3\n"
    "  -?, ?        the short help (the program then ends with 1)\n"
    "  --help       this text\n"
    "  --version    the program, its edition and version\n"
    "A value follows its letter directly (-c2) or as the next argument (-c 2).\n"
    "\n"
    "Environment:\n"
    "  FIXDESK_HOME     the program's directory, when set\n"
    "  XDG_CONFIG_HOME  else the program's directory is $XDG_CONFIG_HOME/fixdesk,\n"
    "                   and without it $HOME/.config/fixdesk (made when missing)\n"
    "  COMSPEC, SHELL   the command interpreter of File > DOS Shell (else /bin/sh)\n"
    "\n"
    "Files:\n"
    "  gpsinit.dat  in the program's directory (or -i): the sensor's\n"
    "               initialization data (almanac, last position and time, local\n"
    "               time offset), read at the start, written at the end of every\n"
    "               run (not with --listen)\n"
    "  FIXDESK.CFG  in the program's directory: log interval, local time offset\n"
    "               and log file name, as one line \"5,00:00,FIXDESK.LOG\"\n"
    "  FIXDESK.LOG  the position log (default name; a relative name is taken from\n"
    "               the current directory, or the one File > Change Dir chose)\n"
    "\n"
    "Keys of the windowed monitor:\n"
    "  F10          the menu bar (Alt and a menu's letter opens that menu)\n"
    "  Alt-X        exit (SIGTERM, SIGINT and SIGHUP end the run the same way)\n"
    "  Alt-M        mark a point in the log (while logging)\n"
    "  F3           open a file in a viewer; Alt-F3 closes the viewer in front\n"
    "  F5           the sky view: the satellites by azimuth and elevation\n"
    "  F6           the timing view: a timing receiver's time, survey and alarms\n"
    "  F7           the details: date, position, units, satellites, receiver, line\n"
    "  Alt-0..9     bring the window of that number to the front\n"
    "  Esc          close a menu or a dialog\n"
    "\n";

// The menus as the menu bar shows them ("\360" is its first, the system
// menu's sign).
constexpr const char* kMenus =
    "Menus of the windowed monitor:\n"
    "  \360        About...\n"
    "  File     Open... (F3), Change Dir..., DOS Shell, Exit (Alt-X)\n"
    "  Logging  Logging interval, Start/Stop logging\n"
    "  Option   Local time offset, Set PC clock to local time, Timing view (F6),\n"
    "           Sky view (F5), Details (F7)\n"
    "  Mark     Mark a point (Alt-M)\n"
    "\n";

// The exit codes are those of startup.h: 0 is kExitOk, 1 stands for both kExitHelp and
// kExitNoStart, and 2 is kExitUsage. The values 10 and 11 that parseCommandLine returns for --help
// and --version are not listed, since the program ends with 0 after them.
constexpr const char* kEnd =
    "Editions:\n"
    "  fixdesk is edition 1.08; fixdesk6 is edition 1.06, for sensors of the\n"
    "  older packet set. They take the same options, except that fixdesk6\n"
    "  takes -c 3 and -c 4 as COM1 (its driver has COM1 and COM2 only), and\n"
    "  after -? it does not wait for a key. Their initialization data files\n"
    "  are not interchangeable, and their log lines differ.\n"
    "\n"
    "Output:\n"
    "  The help texts, --version and the text mode's report (with its\n"
    "  warnings about the initialization data file) go to the standard\n"
    "  output; the command line's warnings and every error go to the\n"
    "  standard error.\n"
    "\n"
    "Exit codes:\n"
    "  0  the run ended (Alt-X, a stop signal), or --help or --version\n"
    "  1  the short help was shown, or the start-up failed (the sensor's\n"
    "     device did not open, the sensor did not answer, no initialization\n"
    "     data file or GPX track can be used)\n"
    "  2  bad usage: an option's value is missing or does not fit\n";

}  // namespace

// Both results are string literals, which live as long as the program does: callers may keep the
// pointer and must not free it.
const char* programName() { return fd::kEdition106 ? "fixdesk6" : "fixdesk"; }

// The heading ends with "Options:", so the port lines have to come next, and kBody after them,
// because its first entry is the second form of -c. Only the heading goes through fprintf, as it
// alone has a value to fill in; the other texts are written as they stand, and a percent sign
// added to them needs no doubling.
void printFullHelp(std::FILE* out) {
  std::fprintf(out,
               "Usage: %s [options]\n"
               "Monitors a GPS sensor on a serial port in a text-mode window (the\n"
               "default), or with -t initializes it and ends.\n"
               "\n"
               "Options:\n",
               programName());
  std::fputs(fd::kEdition106 ? kPorts106 : kPorts108, out);
  std::fputs(kBody, out);
  // The menu text holds the byte \360 (octal, 240 in decimal), which is outside ASCII, and so goes
  // through the platform's own pc_fputs. The other pieces are plain ASCII and need only the
  // standard call.
  pc_fputs(kMenus, out);
  std::fputs(kEnd, out);
}

// With a FIXDESK_VERSION of "2.0", edition 1.06 gives "fixdesk6 (edition 1.06) 2.0". The name is
// made a std::string first because two character pointers cannot be added, and the choice of
// edition number needs its parentheses because + binds tighter than ?:. FIXDESK_VERSION has to be
// defined as a quoted string, not as a bare number.
std::string versionText() {
  return std::string(programName()) + " (edition " + (fd::kEdition106 ? "1.06" : "1.08") + ") " +
         FIXDESK_VERSION;
}

// The string versionText returns is a temporary that lives until the end of this statement, so the
// pointer from c_str() holds for the whole fprintf call.
void printVersion(std::FILE* out) { std::fprintf(out, "%s\n", versionText().c_str()); }
