/*
 * Checks how the one-line configuration text is parsed, formatted, stored and loaded, first on
 * plain strings and then on files in a temporary directory. Parsing has three outcomes: the line
 * is taken as it is, one bad field is replaced by its default with a notice, or the whole line
 * fails and the caller's values stay untouched. Storing is the stricter side: it refuses a text
 * that would not come back the same, so what it writes loads again without a notice.
 */
#include "app/settings/config_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

// When ok is false the loop stops before the interval, offset and name are compared, so such rows
// fill them with 0 and empty strings.
struct Row {
  const char* legend;
  const char* text;
  bool ok;
  int interval;
  const char* offset;
  const char* name;
  bool notice;
};

// The limits are tried from both sides: "+05:30 " has 7 characters and the longest name 79, and
// both pass, while an 82-character name gives way to FIXDESK.LOG. A missing comma, an empty offset
// field or an interval that is no number fails the line; an interval of 0 or -3 is a number and
// becomes 5 with a notice. "25:00" passes because the range of the offset is not judged here.
const Row kRows[] = {
    {"the usual line", "10,-05:30,C:\\LOGS\\TRIP.LOG", true, 10, "-05:30", "C:\\LOGS\\TRIP.LOG", false},
    {"blank before the offset, as the dialog writes it", "10, -05:30,TRIP.LOG\n", true, 10, "-05:30",
     "TRIP.LOG", false},
    {"created default, no line end", "5,00:00,FIXDESK.LOG", true, 5, "00:00", "FIXDESK.LOG", false},
    {"line end of a DOS text file", "7,01:00,A.LOG\r\n", true, 7, "01:00", "A.LOG", false},
    {"name read up to its blank", "10,00:00,MY LOG.TXT", true, 10, "00:00", "MY", false},
    {"offset out of range is kept as text", "10,25:00,TRIP.LOG", true, 10, "25:00", "TRIP.LOG", false},
    {"two fields", "10,TRIP.LOG", false, 0, "", "", false},
    {"empty file", "", false, 0, "", "", false},
    {"no interval", "abc,00:00,X.LOG", false, 0, "", "", false},
    {"empty offset field", "10,,X.LOG", false, 0, "", "", false},
    {"interval 0 would never log", "0,00:00,X.LOG", true, 5, "00:00", "X.LOG", true},
    {"negative interval", "-3,00:00,X.LOG", true, 5, "00:00", "X.LOG", true},
    {"overlong offset refused alone", "10,+0005:30:00,X.LOG", true, 10, "00:00", "X.LOG", true},
    {"no name, as written after a log file that did not open: the rest kept", "7, -05:30,\r\n", true,
     7, "-05:30", "FIXDESK.LOG", true},
    {"control byte in the name refused alone", "10,01:00,A\x1b" "B.LOG", true, 10, "01:00",
     "FIXDESK.LOG", true},
    {"control byte in the offset refused alone", "10,0\x01:00,X.LOG", true, 10, "00:00", "X.LOG", true},
    {"the longest fields", "10,+05:30 ,ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZA",
     true, 10, "+05:30 ", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZA", false},
    {"overlong name refused alone",
     "10,01:00,ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ0123",
     true, 10, "01:00", "FIXDESK.LOG", true},
};

TEST(ConfigFile, ParsesLinesAsTheApplicationWritesThem) {
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.legend);
    ConfigValues v;
    // No row expects 99, so it shows whether a failed parse wrote to the values.
    v.logInterval = 99;
    const ConfigParse p = parseConfigText(r.text, &v);
    EXPECT_EQ(p.ok, r.ok);
    // This runs for failing rows too: a line that is refused as a whole leaves the notice empty.
    EXPECT_EQ(!p.notice.empty(), r.notice) << p.notice;
    if (!r.ok) {
      EXPECT_EQ(v.logInterval, 99) << "values untouched on failure";
      continue;
    }
    EXPECT_EQ(v.logInterval, r.interval);
    EXPECT_EQ(v.localOffsetText, r.offset);
    EXPECT_EQ(v.logFileName, r.name);
  }
}

// The sign covers the minutes as well, so "-05:30" is -(5 * 60 + 30) = -330. "-0:30" needs the
// sign read from the text, since an hour number of 0 cannot carry it. The largest offset is 23:59,
// or 1439 minutes.
TEST(ConfigFile, OffsetTextSignBelongsToTheHours) {
  const struct {
    const char* text;
    bool ok;
    int minutes;
  } rows[] = {
      {"-05:30", true, -330}, {" 05:30", true, 330}, {"-0:30", true, -30}, {"00:00", true, 0},
      {"23:59", true, 1439},  {"24:00", false, 0},   {"5:60", false, 0},  {"5", false, 0},
      {"abc", false, 0},      {"-23:00", true, -1380},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    // No row expects 777, so finding it after a failure shows that the output was not written.
    int16_t m = 777;
    EXPECT_EQ(parseOffsetText(r.text, &m), r.ok);
    EXPECT_EQ(m, r.ok ? r.minutes : 777);
  }
}

// The count is 1 for the interval, 5 for the offset, 11 for the name and 2 commas. The second
// argument decides whether a line end follows, and the offset text goes in unchanged, its leading
// blank included.
TEST(ConfigFile, DefaultFileIsNineteenCharacters) {
  EXPECT_EQ(formatConfigText(ConfigValues{}, false), "5,00:00,FIXDESK.LOG");
  ConfigValues v;
  v.logInterval = 10;
  v.localOffsetText = " 05:30";
  EXPECT_EQ(formatConfigText(v, true), "10, 05:30,FIXDESK.LOG\n");
}

// The old content is longer than the new line, so writing over it without cutting the file would
// leave a tail behind.
TEST(ConfigFile, StoreReplacesTheFileAndLoadReadsItBack) {
  const fdtest::TempDir dir("/tmp/fdcfg");
  ASSERT_FALSE(dir.path().empty());
  const std::string path = dir.file("FIXDESK.CFG");
  { std::ofstream(path) << "a much longer old content that must not survive,,,,,,,,,,,,,,,"; }
  ConfigValues v;
  v.logInterval = 12;
  v.localOffsetText = "-03:00";
  v.logFileName = "TRIP.LOG";
  std::string error;
  ASSERT_TRUE(storeConfigFile(path, v, true, &error)) << error;
  EXPECT_EQ(fdtest::slurp(path), "12,-03:00,TRIP.LOG\n");

  ConfigValues back;
  std::string notice;
  ASSERT_TRUE(loadConfigFile(path, &back, &notice));
  EXPECT_EQ(back.logInterval, 12);
  EXPECT_EQ(back.logFileName, "TRIP.LOG");
  EXPECT_FALSE(loadConfigFile(dir.file("missing.cfg"), &back, &notice));

  EXPECT_FALSE(storeConfigFile(dir.file("no/such/dir/F.CFG"), v, true, &error));
  // The error has to name the path, so that a message built from it tells which file could not be
  // written.
  EXPECT_NE(error.find("no/such/dir"), std::string::npos) << error;
}

// A value the file could not give back is never written: the file keeps
// what it held.
TEST(ConfigFile, StoreRefusesTextsTheFileCannotHold) {
  const fdtest::TempDir dir("/tmp/fdcfg");
  const std::string path = dir.file("FIXDESK.CFG");
  // The name is a std::string because one row holds a NUL byte, passed with its length of 3; as a
  // plain literal it would end after the A. "MY LOG" is refused because the parser reads a name
  // only up to its blank and would give back "MY". " -05:30" fills the 7 characters of an offset,
  // and " -05:300" is one too long.
  const struct {
    const char* legend;
    const char* offset;
    std::string name;
    bool stored;
  } rows[] = {
      {"the longest texts", " -05:30", std::string(kLogFileNameMax, 'N'), true},
      {"an empty name", "00:00", "", false},
      {"a name beyond 79 characters", "00:00", std::string(kLogFileNameMax + 1, 'N'), false},
      {"a blank in the name", "00:00", "MY LOG", false},
      {"a control byte in the name", "00:00", "A\x05.LOG", false},
      {"a NUL byte in the name", "00:00", std::string("A\0B", 3), false},
      {"an offset beyond 7 characters", " -05:300", "X.LOG", false},
      {"a comma in the offset", "5,30", "X.LOG", false},
      {"a blank offset", " ", "X.LOG", false},
      {"a control byte in the offset", "05:30\n", "X.LOG", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    { std::ofstream(path) << "9,01:00,OLD.LOG\n"; }
    ConfigValues v;
    v.localOffsetText = r.offset;
    v.logFileName = r.name;
    std::string error;
    EXPECT_EQ(storeConfigFile(path, v, true, &error), r.stored) << error;
    // The error text is filled exactly when storing fails, so callers may rely on either sign.
    EXPECT_EQ(error.empty(), r.stored) << error;
    if (!r.stored) {
      EXPECT_EQ(fdtest::slurp(path), "9,01:00,OLD.LOG\n");
      continue;
    }
    ConfigValues back;
    std::string notice;
    ASSERT_TRUE(loadConfigFile(path, &back, &notice));
    // An empty notice means that no field had to be replaced on the way back, even with the
    // longest texts.
    EXPECT_EQ(notice, "");
    EXPECT_EQ(back.logFileName, r.name);
  }
}

}  // namespace
