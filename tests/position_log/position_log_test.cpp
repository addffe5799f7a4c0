#include "app/log/position_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/edition.h"
#include "sensor/convert.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/not_finite.h"
#include "tests/support/temp_dir.h"

namespace {

// An angle of `degrees` as the sensor's record holds it.
double radians(double degrees) { return degrees / GPS_DEG_PER_RAD; }

LogFix sydney() {
  LogFix f{};
  f.localTime = TimeOfDay{14, 3, 7.9f, 2};
  f.latitude = radians(-33.5);
  f.longitude = radians(151.25);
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
  f.latitude = radians(-0.5);   // half a degree south: only the minutes carry the sign
  f.longitude = radians(-5.0);  // exactly five degrees west
  const std::string line = formatLogFields(f);
  if constexpr (fd::kEdition106) {
    EXPECT_TRUE(line.starts_with("14:03:07,00,30.0000,S,005,0.0000,W,")) << line;
  } else {
    EXPECT_TRUE(line.starts_with("14:03:07,-0.50000,-5.00000,")) << line;
  }
}

TEST(LogLine, WholeDegreeAnglesAsTheScreenShowsThem) {
  LogFix f = sydney();
  f.latitude = radians(5 - 1e-9 / 60);             // a hair short of 5 degrees north
  f.longitude = radians(-(32 + 59.999999 / 60));  // 33 degrees west, rounded
  const std::string line = formatLogFields(f);
  if constexpr (fd::kEdition106) {
    EXPECT_TRUE(line.starts_with("14:03:07,05,0.0000,N,033,0.0000,W,")) << line;
  } else {
    EXPECT_TRUE(line.starts_with("14:03:07,+5.00000,-33.00000,")) << line;
  }
}

// The fields of a line; an unmarked line ends with the empty Mark field.
std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == ',') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

TEST(LogLine, HostileValuesStayInTheirFields) {
  using fdtest::kInf, fdtest::kInff, fdtest::kNaN, fdtest::kNaNf;
  // The most each field takes: Time, Lat, Lon (edition 1.06: degrees,
  // minutes and letter each), Alt, COG, SOG, Mark.
  const std::vector<std::size_t> widths = fd::kEdition106
      ? std::vector<std::size_t>{8, 2, 7, 1, 3, 7, 1, 7, 5, 7, 0}
      : std::vector<std::size_t>{8, 9, 10, 7, 5, 7, 0};
  struct Case {
    const char* legend;
    double v;
    float f;  // the float fields (course, speed): as large as a float goes
    const char* want108;
    const char* want106;
  } cases[] = {
      {"huge", 1e300, 3e38f, "14:03:07,*********,**********,*******,*****,*******,",
       "14:03:07,**,*******,N,***,*******,E,*******,*****,*******,"},
      {"negative huge", -1e300, -3e38f, "14:03:07,*********,**********,*******,*****,*******,",
       "14:03:07,**,*******,S,***,*******,W,*******,*****,*******,"},
      {"not a number", kNaN, kNaNf, "14:03:07,,,,,,", "14:03:07,,,,,,,,,,"},
      {"infinity", kInf, kInff, "14:03:07,,,,,,", "14:03:07,,,,,,,,,,"},
      {"negative infinity", -kInf, -kInff, "14:03:07,,,,,,", "14:03:07,,,,,,,,,,"},
      {"-0", -0.0, -0.0f, "14:03:07,+0.00000,+0.00000,0.0,000.0,0.0,",
       "14:03:07,00,0.0000,N,000,0.0000,E,0.0,000.0,0.0,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    LogFix f = sydney();
    f.latitude = c.v;
    f.longitude = c.v;
    f.altitudeMetres = c.v;
    f.trueCourse = c.f;
    f.speed = std::fabs(c.f);  // a root of squares: never negative
    const std::string line = formatLogFields(f);
    EXPECT_EQ(line, fd::kEdition106 ? c.want106 : c.want108);
    const std::vector<std::string> fields = fieldsOf(line);
    ASSERT_EQ(fields.size(), widths.size()) << line;
    for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_LE(fields[i].size(), widths[i]) << "field " << i;
  }
}

struct TempLog {
  fdtest::TempDir dir{"/tmp/fdlog"};
  std::string path = dir.file("FIXDESK.LOG");
};

// The Mark field as a CSV reader takes it back: one field, the text.
TEST(LogLine, MarkFieldQuotedOnlyWhenItMustBe) {
  const struct {
    const char* legend;
    std::string text;
    std::string field;
  } rows[] = {
      {"empty", "", ""},
      {"plain: as before", "gate 3 100% %s", "gate 3 100% %s"},
      {"blanks around stay", " gate ", " gate "},
      {"non-ASCII bytes alone need no quotes", "caf\u00E9 \u20AC", "caf\u00E9 \u20AC"},
      {"a comma", "a,b", "\"a,b\""},
      {"a quote, doubled", "say \"hi\"", "\"say \"\"hi\"\"\""},
      {"only a quote", "\"", "\"\"\"\""},
      {"a line break", "a\nb", "\"a\nb\""},
      {"a carriage return", "a\rb", "\"a\rb\""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    EXPECT_EQ(logMarkField(r.text), r.field);
  }
}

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
}

// The log is a regular file: a FIFO (whose open waits for a reader, and
// whose reader may leave) or a terminal is refused at once, untouched.
TEST(PositionLogFile, OnlyARegularFileIsALog) {
  TempLog t;
  const std::string fifo = t.dir.file("fifo.log"), lone = t.dir.file("lone.log");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(lone.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // so an open would not wait
  ASSERT_GE(reader, 0);
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  for (const std::string& path : {fifo, std::string(ptsname(terminal)), lone}) {
    SCOPED_TRACE(path);
    std::string error;
    PositionLog log;
    EXPECT_FALSE(log.open(path, &error));
    EXPECT_EQ(error, path + ": not a regular file");
  }
  char byte;
  EXPECT_EQ(read(reader, &byte, 1), 0);  // no header went in
  close(reader);
  close(terminal);
}

// A disk that fills up: each write is reported, and the file holds only whole
// lines, so the line written once there is room again stands on its own.
TEST(PositionLogFile, AFullDiskIsReportedAndLeavesOnlyWholeLines) {
  TempLog t;
  const std::string header = logHeaderLine();
  const std::string a = "14:03:07,-33.50000,+151.25000,328.1,005.0,22.4,\n";
  const std::string report = fdtest::inChildWithFileSizeLimit(header.size() + a.size() + 5, [&] {
    std::string out;
    PositionLog log;
    std::string error;
    const auto step = [&](bool ok) { out += ok ? "ok|" : "failed: " + error + "|"; };
    step(log.open(t.path, &error));
    step(log.write(a, &error));
    step(log.write("23:31:33,+44.99999,+7.00000,100.0,000.0,0.0,\n", &error));  // 5 bytes fit
    fdtest::setFileSizeLimit(RLIM_INFINITY);  // room again
    step(log.write("C,\n", &error));
    // A mark: its line and text in one piece.
    const std::size_t size = header.size() + a.size() + 3;
    fdtest::setFileSizeLimit(size + 4);
    step(log.write("D,pole 7\n", &error));
    fdtest::setFileSizeLimit(RLIM_INFINITY);
    step(log.write("E,\n", &error));
    return out;
  });
  const std::string full = "failed: " + t.path + ": " + std::strerror(EFBIG) + "|";
  EXPECT_EQ(report, "ok|ok|" + full + "ok|" + full + "ok|") << "a full disk is not silent";
  EXPECT_EQ(slurp(t.path), header + a + "C,\nE,\n") << "the cut-off line and mark are gone whole";
}

// Another program appends to the same log (a second monitor, say) while
// this one's writes fail: its lines stay, whether this write got nothing in
// or half a line, which alone is taken out again.
TEST(PositionLogFile, AFailedWriteNeverRemovesAnotherWritersLines) {
  TempLog t;
  const std::string header = logHeaderLine();
  const std::string a = "A,\n", line = "14:03:07,-33.50000,+151.25000,328.1,005.0,22.4,\n";
  const std::string report = fdtest::inChildWithFileSizeLimit(RLIM_INFINITY, [&] {
    std::string out;
    PositionLog log;
    std::string error;
    const auto step = [&](bool ok) { out += ok ? "ok|" : "failed|"; };
    step(log.open(t.path, &error));
    step(log.write(a, &error));
    const int other = ::open(t.path.c_str(), O_WRONLY | O_APPEND);
    const auto otherWrites = [&](const std::string& text) {
      out += ::write(other, text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? "B|" : "B failed|";
    };
    otherWrites("B1,\nB2,\n");
    const std::size_t size = header.size() + a.size() + 8;
    fdtest::setFileSizeLimit(size);  // full: nothing of the line gets in
    step(log.write(line, &error));
    fdtest::setFileSizeLimit(RLIM_INFINITY);
    otherWrites("B3,\n");
    fdtest::setFileSizeLimit(size + 4 + 5);  // half a line gets in
    step(log.write(line, &error));
    fdtest::setFileSizeLimit(RLIM_INFINITY);
    otherWrites("B4,\n");
    step(log.write("C,\n", &error));
    ::close(other);
    return out;
  });
  EXPECT_EQ(report, "ok|ok|B|failed|B|failed|B|ok|");
  EXPECT_EQ(slurp(t.path), header + a + "B1,\nB2,\nB3,\nB4,\nC,\n");
}

}  // namespace
