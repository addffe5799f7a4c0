// The built fixdesk-dump as a user runs it: every capture in every format,
// standard input, a pseudo-terminal decoded live until SIGINT, inputs that
// cannot be read, help and version.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/dump/program.h"
#include "tests/support/sensor_frames.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kCaptures = std::string(FIXDESK_SOURCE_DIR) + "/tests/data/captures/";
const std::string kSchema = std::string(FIXDESK_SOURCE_DIR) + "/tests/dump/data/gpx-1.1.xsd";

// The search goes on one character after the last match, so overlapping matches would each count.
// An empty search text would match at every position.
int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Exit code of `command` run by the shell on `text` written to a file of
// its own (the command reads it as $1).
int check_with(const std::string& command, const std::string& text) {
  fdtest::TempDir dir("/tmp/fddump");
  const std::string file = dir.file("out");
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return -1;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  // The path becomes $1 through set, inside single quotes, so it must not contain one. The tool's
  // own output is thrown away and only its exit code counts; a tool that is not installed gives
  // 127 from the shell, which does not pass as valid.
  const std::string line = "set -- '" + file + "'; " + command + " >/dev/null 2>&1";
  const int status = std::system(line.c_str());
  // A shell ended by a signal, or one that could not be started, gives -1, which no exit code can
  // equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int validate_gpx(const std::string& gpx) { return check_with("xmllint --noout --schema '" + kSchema + "' \"$1\"", gpx); }
int validate_json_lines(const std::string& json) { return check_with("python3 -m json.tool --json-lines \"$1\"", json); }

struct Capture {
  const char* file;
  int packets;
  int positions;  // packets with a position: 0x84, 0x83, 0x8F-20, 0x8F-AC
  int seconds;    // seconds with one (0x83 and 0x8F-20 of one second share it)
  const char* first_time;  // ISO time of the first position, "" for none
  const char* first_row;   // its latitude, longitude and height in the CSV
};
const Capture kCaptureTable[] = {
    {"field-moving-lla.bin", 188, 40, 40, "2006-12-22T04:09:34.000Z", "20.628457567,-87.067558169,12.892"},
    {"field-2d-xyz.bin", 198, 60, 38, "2019-11-01T23:37:39.000Z", "44.068830663,-121.314046180,1104.219"},
    {"field-static-3d.bin", 238, 39, 39, "2006-11-26T06:58:13.000Z", "53.538484415,-113.498921525,679.149"},
    {"field-static.bin", 168, 30, 30, "2006-11-26T01:24:46.000Z", "53.537748065,-113.493258040,938.735"},
    {"timing-a.bin", 118, 59, 59, "2019-10-22T18:38:11.000Z", "41.339506891,-75.705935988,210.604"},
    {"timing-b.bin", 125, 30, 30, "2019-12-22T20:14:30.000Z", "41.339427963,-75.706073822,218.708"},
};

// The distinct times of the CSV rows.
size_t csv_seconds(const std::string& csv) {
  std::set<std::string> times;
  for (size_t at = csv.find('\n'); at != std::string::npos && at + 1 < csv.size(); at = csv.find('\n', at + 1))
    times.insert(csv.substr(at + 1, csv.find(',', at + 1) - at - 1));
  return times.size();
}

TEST(DumpProgram, EveryCaptureInEveryFormat) {
  for (const Capture& c : kCaptureTable) {
    SCOPED_TRACE(c.file);
    const std::string path = kCaptures + c.file;

    const DumpRun text = run_dump({path});
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_EQ(count_of(text.out, "packets: " + std::to_string(c.packets) + "\n"), 1);
    EXPECT_EQ(count_of(text.out, "Time scale: "), 1);
    EXPECT_EQ(count_of(text.out, "\npositions: " + std::to_string(c.positions) + "\n"), 1);
    EXPECT_EQ(text.err, "");

    const DumpRun csv = run_dump({"--format", "csv", path});
    ASSERT_EQ(csv.code, 0) << csv.err;
    EXPECT_EQ(csv.out.rfind("time,time_scale,time_of_week,latitude,longitude,height,fix_mode,pdop,hdop,vdop,tdop,"
                            "satellites\n", 0), 0u);
    EXPECT_EQ(count_of(csv.out, "\n"), 1 + c.positions);
    if (c.positions) {
      EXPECT_EQ(csv.out.find(std::string("\n") + c.first_time + ",UTC,"), csv.out.find('\n'));
      EXPECT_NE(csv.out.find(std::string(",") + c.first_row + ","), std::string::npos);
    }
    EXPECT_EQ(csv_seconds(csv.out), static_cast<size_t>(c.seconds));

    const DumpRun json = run_dump({"--format=json", path});
    ASSERT_EQ(json.code, 0) << json.err;
    EXPECT_EQ(count_of(json.out, "\n"), c.packets);
    EXPECT_EQ(count_of(json.out, "{\"id\":"), c.packets);
    EXPECT_EQ(validate_json_lines(json.out), 0);

    const DumpRun gpx = run_dump({"-f", "gpx", path});
    ASSERT_EQ(gpx.code, 0) << gpx.err;
    EXPECT_EQ(count_of(gpx.out, "<trkpt "), c.positions);
    EXPECT_EQ(validate_gpx(gpx.out), 0) << gpx.out.substr(0, 2000);
    if (c.positions) {
      EXPECT_NE(gpx.out.find(std::string("<time>") + c.first_time + "</time>"), std::string::npos);
    }
  }
}

TEST(DumpProgram, SchemaCheckRejectsAnInvalidTrack) {
  // The check itself must be able to fail: a point without its longitude.
  const std::string bad =
      "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"x\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
      "<trk><trkseg><trkpt lat=\"1\"/></trkseg></trk></gpx>";
  EXPECT_NE(validate_gpx(bad), 0);
}

TEST(DumpProgram, DamagedNumbersStillGiveValidJsonAndGpx) {
  std::vector<uint8_t> time;
  // Only the time of week is unusable; the week and the 14 s offset are ordinary values.
  fdtest::put_be(time, 1e12f);  // no time of week
  fdtest::put_be<int16_t>(time, 382);
  fdtest::put_be(time, 14.0f);
  std::vector<uint8_t> position;
  // 3.2 rad is about 183.3 degrees, outside the longitude range the GPX schema allows, so the
  // point has to be brought into range before it is written.
  for (double v : {0.5, 3.2, 1e300, 0.0}) fdtest::put_be(position, v);  // 3.2 rad: past the date line
  fdtest::put_be(position, 1e12f);
  std::vector<uint8_t> selection = {0x14};
  // The first of the four floats is the one reported as pdop, and it is not a number.
  for (float v : {NAN, 1e30f, -1.0f, 2.0f}) fdtest::put_be(selection, v);
  selection.resize(32, 0);
  std::vector<uint8_t> no_height;  // and no time of fix
  for (double v : {0.5, 0.1, double(NAN), 0.0}) fdtest::put_be(no_height, v);
  fdtest::put_be(no_height, float(NAN));
  std::string bytes;
  for (const auto& f : {fdtest::frame(0x41, time), fdtest::frame(0x6D, selection), fdtest::frame(0x84, position),
                        fdtest::frame(0x84, no_height)})
    bytes.append(f.begin(), f.end());
  fdtest::TempDir dir("/tmp/fddump");
  const std::string path = dir.file("damaged.bin");
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);

  const DumpRun json = run_dump({"--format", "json", path});
  EXPECT_EQ(json.code, 0);
  EXPECT_EQ(validate_json_lines(json.out), 0) << json.out;
  // Python's JSON reader also accepts a bare NaN, so the validity check alone would not show that
  // the value was written as null.
  EXPECT_NE(json.out.find("\"pdop\":null"), std::string::npos) << json.out;
  const DumpRun gpx = run_dump({"--format", "gpx", path});
  EXPECT_EQ(gpx.code, 0);
  // A bad height or time does not cost the point: both positions still appear in the track.
  EXPECT_EQ(count_of(gpx.out, "<trkpt "), 2);
  EXPECT_EQ(validate_gpx(gpx.out), 0) << gpx.out;
  EXPECT_EQ(gpx.out.find("nan"), std::string::npos) << gpx.out;
  // A CSV row keeps its columns, and a number no reader could take is an
  // empty field, never "nan" or hundreds of digits.
  const DumpRun csv = run_dump({"--format", "csv", path});
  EXPECT_EQ(csv.code, 0);
  EXPECT_EQ(csv.out.find("nan"), std::string::npos) << csv.out;
  // The header and one row for each of the two positions.
  EXPECT_EQ(count_of(csv.out, "\n"), 3) << csv.out;
  std::string field;
  // Fields are measured between separators. Written out in full, the height of 1e300 would take
  // over 300 digits.
  for (char c : csv.out) {
    if (c == ',' || c == '\n') {
      EXPECT_LT(field.size(), 32u) << csv.out;
      field.clear();
    } else {
      field += c;
    }
  }
}

// A path, a dash and no argument at all must give identical output, so nothing in it may depend on
// how the input was named.
TEST(DumpProgram, StandardInputAsTheFile) {
  const std::string path = kCaptures + "field-2d-xyz.bin";
  for (const char* format : {"text", "json"}) {
    SCOPED_TRACE(format);
    const DumpRun file = run_dump({"--format", format, path});
    const DumpRun dash = run_dump({"--format", format, "-"}, path);
    const DumpRun none = run_dump({"--format", format}, path);
    EXPECT_EQ(dash.code, 0);
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(dash.out, file.out);
    EXPECT_EQ(none.out, file.out);
  }
}

// The program reading a pipe that the test fills with `bytes`, then
// `zeros` zero bytes: {exit code, stdout}, and its peak resident memory.
struct PipedRun {
  int code = -1;
  std::string out;
  long maxKiB = 0;
};
PipedRun run_dump_piped(const std::string& format, const std::string& bytes, std::size_t zeros) {
  int in[2], out[2];
  PipedRun r;
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return r;
  const std::string program = std::string(FIXDESK_BINARY_DIR) + "/tools/dump/fixdesk-dump";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    execl(program.c_str(), program.c_str(), "--format", format.c_str(), "-", nullptr);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  std::thread reader([&] {
    char buffer[65536];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) r.out.append(buffer, static_cast<std::size_t>(n));
  });
  const std::vector<char> block(1 << 20, '\0');
  bool writing = write(in[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  for (std::size_t left = zeros; writing && left > 0; left -= std::min(left, block.size()))
    writing = write(in[1], block.data(), std::min(left, block.size())) > 0;
  close(in[1]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  reader.join();
  close(out[0]);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.maxKiB = usage.ru_maxrss;
  return r;
}

// An input that cannot be read twice gives what its file gives, and one
// without end (a pipe of zeros here, /dev/zero alike) is decoded in the
// same memory as a short one, not held whole.
TEST(DumpProgram, PipedInputStreamsInConstantMemory) {
  const std::string path = kCaptures + "field-2d-xyz.bin";
  const std::optional<std::string> capture = fdtest::slurp(path);
  ASSERT_TRUE(capture);
  for (const char* format : {"text", "gpx"}) {
    SCOPED_TRACE(format);
    const PipedRun piped = run_dump_piped(format, *capture, 0);
    EXPECT_EQ(piped.code, 0);
    EXPECT_EQ(piped.out, run_dump({"--format", format, path}).out);
  }
  const PipedRun endless = run_dump_piped("text", *capture, std::size_t{160} << 20);
  EXPECT_EQ(endless.code, 0);
  EXPECT_LT(endless.maxKiB, 64 * 1024) << "KiB at the most";
}

// A pseudo-terminal of the test's own; the program gets the far end's path.
struct Pty {
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    // The far end cannot be opened until access is granted and the lock released, in that order.
    // ptsname returns a shared buffer, so the name is copied at once.
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) path = ptsname(master);
  }
  ~Pty() {
    if (master >= 0) close(master);
  }
  int master = -1;
  std::string path;
};

// Writes the capture `name` into the line from the sensor's side.
void feedCapture(const Pty& pty, const std::string& name) {
  const std::optional<std::string> bytes = fdtest::slurp(kCaptures + name);
  ASSERT_TRUE(bytes) << name;
  ASSERT_EQ(write(pty.master, bytes->data(), bytes->size()), static_cast<ssize_t>(bytes->size()));
}

// The settings of the line at `path` as another descriptor sees them; with
// `replace`, those are put in place first.
termios farSettings(const std::string& path, const termios* replace = nullptr) {
  termios t{};
  const int far = open(path.c_str(), O_RDWR | O_NOCTTY);
  EXPECT_GE(far, 0) << path;
  if (replace != nullptr) {
    EXPECT_EQ(tcsetattr(far, TCSANOW, replace), 0);
  }
  EXPECT_EQ(tcgetattr(far, &t), 0);
  if (far >= 0) close(far);
  return t;
}

TEST(DumpProgram, LiveFromAPseudoTerminalUntilInterrupted) {
  Pty pty;
  ASSERT_FALSE(pty.path.empty());
  DumpProgram p({"--format", "gpx", pty.path});
  ASSERT_TRUE(p.wait_for("reading " + pty.path + " at 9600 8-O-1", true)) << p.err();

  // The line as the program set it.
  const termios t = farSettings(pty.path);
  EXPECT_EQ(cfgetispeed(&t), B9600);
  EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
  // A pseudo-terminal keeps no parity enable bit (the kernel clears it);
  // the odd-parity choice stays visible.
  EXPECT_EQ(t.c_cflag & PARODD, tcflag_t(PARODD));
  EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);

  feedCapture(pty, "field-moving-lla.bin");
  // Live there is no time packet ahead: the first points wait for one.
  EXPECT_TRUE(p.wait_for("<time>2006-12-22T04:09:38.000Z</time>")) << p.out();
  p.signal(SIGINT);
  EXPECT_EQ(p.finish(), 0) << p.err();
  EXPECT_EQ(count_of(p.out(), "<trkpt "), 40);
  EXPECT_EQ(count_of(p.out(), "<cmt>446988.000 s into an unknown GPS week</cmt>"), 1);
  EXPECT_EQ(validate_gpx(p.out()), 0);
}

// Also on a pseudo-terminal the simulator set to 9600 baud and odd parity
// before: the kernel keeps no parity on one, setting the same again is
// then reported refused, and the decoder ended with "Invalid argument".
TEST(DumpProgram, LiveTextEndsWithTheCounts) {
  for (const bool setBefore : {false, true}) {
    SCOPED_TRACE(setBefore ? "set to parity before" : "fresh");
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    if (setBefore) {
      termios t = farSettings(pty.path);
      cfmakeraw(&t);
      cfsetspeed(&t, B9600);
      t.c_cflag |= CS8 | PARENB | PARODD | CREAD | CLOCAL;
      farSettings(pty.path, &t);
    }
    DumpProgram p({pty.path});
    ASSERT_TRUE(p.wait_for("until Ctrl-C", true)) << p.err();
    feedCapture(pty, "timing-b.bin");
    EXPECT_TRUE(p.wait_for("Tracking: SV ")) << p.out();
    p.signal(SIGINT);
    EXPECT_EQ(p.finish(), 0) << p.err();
    EXPECT_NE(p.out().find("Time scale: unknown"), std::string::npos);
    EXPECT_NE(p.out().find("\npackets: "), std::string::npos);
  }
}

// An input that cannot be read gives exit code 1, the path with the system's error text, and
// nothing on standard output, so a pipe receives no partial result.
TEST(DumpProgram, UnreadableInputs) {
  fdtest::TempDir dir("/tmp/fddump");
  struct Case {
    const char* legend;
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {"no such file", dir.file("missing.bin"), dir.file("missing.bin") + ": No such file or directory\n"},
      {"a directory", dir.path(), dir.path() + ": Is a directory\n"},
  };
  for (const Case& c : cases) {
    const DumpRun r = run_dump({c.path});
    EXPECT_EQ(r.code, 1) << c.legend;
    EXPECT_EQ(r.err, c.message) << c.legend;
    EXPECT_EQ(r.out, "") << c.legend;
  }
}

TEST(DumpProgram, HelpVersionAndBadUsage) {
  const DumpRun help = run_dump({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.rfind("usage: fixdesk-dump [--format text|csv|json|gpx] [FILE | DEVICE | URL | -]\n", 0), 0u);
  for (const char* word : {"csv", "json", "gpx", "9600", "Ctrl-C", "UTC", "1024", "Exit status"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  EXPECT_EQ(help.err, "");

  const DumpRun version = run_dump({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out.rfind("fixdesk-dump (FIXDESK) ", 0), 0u);

  struct Case {
    const char* legend;
    std::vector<std::string> args;
  };
  const Case bad[] = {
      {"unknown format", {"--format", "xml", "x"}},
      {"format missing", {"--format"}},
      {"unknown option", {"--frobnicate"}},
      {"two inputs", {"a", "b"}},
  };
  for (const Case& c : bad) {
    const DumpRun r = run_dump(c.args);
    EXPECT_EQ(r.code, 2) << c.legend;
    EXPECT_NE(r.err.find("Try 'fixdesk-dump --help'."), std::string::npos) << c.legend;
  }
}

}  // namespace
