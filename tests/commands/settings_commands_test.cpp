/*
 * Drives the interval, offset, configuration loading and clock commands with scripted dialogs, a
 * pretend PC clock and a configuration file on disk. A dialog test fills ui.script with answers,
 * calls one command, then compares the texts the dialogs showed, the boxes that came up, the
 * values in settings and init, and the exact file text. The tables run several rows through one
 * fixture, so a loop first puts back the state its expectations depend on, and what it leaves
 * alone carries over to the next row. The clock test uses a warning answer and a time query fed
 * from the fixture's own fields.
 */
#include "app/settings/settings_commands.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/monitor/monitor_model.h"
#include "app/settings/config_file.h"
#include "fakes.h"
#include "tests/monitor/fake_sensor.h"

namespace {

using fakes::Answer;
using fakes::kAsShown;
constexpr auto kInterval = InputDialog::kLogInterval;
constexpr auto kOffset = InputDialog::kLocalOffset;

// The commands member is declared last because members are built in declaration order and it is
// handed init and clock, which stand above it. Its time query copies gpsTime and returns
// timeStatus as they are at the moment of the call, so a test changes the sensor's answer by
// assigning those fields.
struct Settings : fakes::CommandTest {
  GpsInitData init{};
  FakePcClock clock{PcDateTime{2020, 1, 1, 0, 0, 0, 0}};
  int16_t timeStatus = 0;
  GpsTimeRecord gpsTime{259217.5f, 2450, 18.0f};  // 2026-12-22 23:59:59.5 UTC
  int queries = 0;
  SettingsCommands commands{settings, init, ui, clock, [this](GpsTimeRecord* t) {
                              ++queries;
                              *t = gpsTime;
                              return timeStatus;
                            }};
  std::optional<std::string> configFile() const { return fakes::slurp(settings.configPath); }
  // The initialization data forgets its offset (an earlier run's stands).
  void forgetOffset() {
    // Hours and minutes of 7 make 427 minutes, which no row expects, so a command that raised
    // offset_valid without storing both parts would be noticed.
    init.offset_hours = 7;
    init.offset_minutes = 7;
    init.offset_valid = 0;
  }
  // The offset stored for the run, in minutes; none while forgotten.
  std::optional<int> storedOffset() const {
    // A cleared flag gives nullopt, which equals no number, so comparing the result with 0 also
    // proves that a 0 was stored. Both parts carry the sign, so a plain sum is right: -5 * 60 +
    // -30 = -330.
    if (!init.offset_valid) return std::nullopt;
    return init.offset_hours * 60 + init.offset_minutes;
  }
};

// The offset has one place, the initialization data (kept between runs),
// which the monitor's model reads: hours and minutes each carry the sign.
TEST_F(Settings, LocalOffsetStoredOnceAndReadByTheMonitor) {
  monitor_test::FakeSensor sensor;
  monitor_test::RecordingScreen screen;
  // Built once, before the first offset is stored, so the loop shows that the model follows later
  // changes in init and does not work from a copy of its own.
  const monitor::MonitorModel model{sensor, screen, init};
  // For -330 minutes the parts are -5 and -30. For -30 the hours are 0, and the minus sign
  // survives in the minutes alone.
  struct Case {
    int16_t minutes, hours, rest;
  } cases[] = {{-330, -5, -30}, {330, 5, 30}, {-30, 0, -30}, {60, 1, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minutes);
    forgetOffset();
    storeLocalOffset(init, c.minutes);
    // The unary plus promotes a small integer type to int, so that a failure prints a number even
    // where the field is as narrow as a character.
    EXPECT_EQ(+init.offset_hours, c.hours);
    EXPECT_EQ(+init.offset_minutes, c.rest);
    EXPECT_EQ(+init.offset_valid, 1);
    EXPECT_EQ(+model.offset().hours, c.hours);
    EXPECT_EQ(+model.offset().minutes, c.rest);
  }
}

// Each answer in the script ends one showing of the dialog, and ui.shown records the text it
// opened with, so its length tells how often the loop asked. "abc" with OK becomes 0 and the
// dialog returns with "0"; Esc is not accepted while 0 stands, so a third showing follows and
// takes the 7.
TEST_F(Settings, LogIntervalDialogLoop) {
  const struct {
    const char* legend;
    int16_t before;
    std::vector<Answer> answers;
    std::vector<std::string> shown;
    int16_t after;
  } rows[] = {
      {"a number is taken", 5, {{kInterval, "10", cmOK}}, {"5"}, 10},
      {"Esc keeps the interval", 5, {{kInterval, "99", cmCancel}}, {"5"}, 5},
      {"abc reads as 0: shown again with 0, Esc does not end it",
       5,
       {{kInterval, "abc", cmOK}, {kInterval, kAsShown, cmCancel}, {kInterval, "7", cmOK}},
       {"5", "0", "0"},
       7},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    settings.logInterval = r.before;
    ui.shown.clear();
    ui.script.assign(r.answers.begin(), r.answers.end());
    commands.logIntervalDialog();
    EXPECT_EQ(ui.shown, r.shown);
    EXPECT_EQ(settings.logInterval, r.after);
    // The file is written after Esc as well: the first row leaves 10 in it, and the second, which
    // is cancelled, still expects 5.
    EXPECT_EQ(configFile(), std::to_string(r.after) + ",00:00,FIXDESK.LOG\n");
  }
  // The boxes are not cleared between rows, so this one check covers the whole table: text that
  // reads as 0 brings the dialog back without a box.
  EXPECT_TRUE(ui.boxes.empty());
}

// A stop ends every dialog at once with Esc's answer: with a 0 standing,
// the dialog must not be asked again (it was, for ever, at full speed).
// What is not a whole number of seconds from 1 to 32767 is refused with a
// box, and the dialog comes back with the interval that stands.
TEST_F(Settings, IntervalsThatAreNoWholeNumberInRangeAreRefused) {
  // 32768 is one past the largest int16_t, so the range has to be judged before the number is
  // narrowed. "1.5" and "5x" begin with a valid number; reading only the leading digits would take
  // them as 1 and 5.
  for (const char* typed : {"-3", "99999999999", "32768", "1.5", "5x"}) {
    SCOPED_TRACE(typed);
    settings.logInterval = 5;
    ui.shown.clear();
    ui.boxes.clear();
    // Esc ends the loop here because the refused entry left 5 standing, not a 0 as "abc" does.
    ui.script = {{kInterval, typed, cmOK}, {kInterval, kAsShown, cmCancel}};
    commands.logIntervalDialog();
    EXPECT_EQ(ui.shown, (std::vector<std::string>{"5", "5"}));
    EXPECT_EQ(ui.boxes, std::vector<std::string>{kLogIntervalRefused});
    EXPECT_EQ(settings.logInterval, 5);
    EXPECT_EQ(configFile(), "5,00:00,FIXDESK.LOG\n");
  }
}

// Esc does not leave the dialog while 0 stands, so a stop needs its own way out of the loop. The
// interval returns to 5, its value before the dialog, and the file gets that 5 too, not the 0 that
// stood for a moment.
TEST_F(Settings, AStopEndsTheIntervalLoopWithTheIntervalBefore) {
  settings.logInterval = 5;
  ui.script = {{kInterval, "abc", cmOK}, {kInterval, kAsShown, cmCancel}};
  // The stop comes only while the second dialog is open, because the 0 from "abc" must already
  // stand for the case to be reached.
  ui.whileOpen = [&] { ui.stopped = ui.shown.size() == 2; };
  commands.logIntervalDialog();
  EXPECT_EQ(ui.shown, (std::vector<std::string>{"5", "0"}));
  EXPECT_EQ(settings.logInterval, 5);
  EXPECT_EQ(configFile(), "5,00:00,FIXDESK.LOG\n");
}

// Accepted text is rewritten as a blank, a minus sign if negative, and two digits each for hours
// and minutes: "5:30" becomes " 05:30" and 330 minutes. An entry that is not taken brings the
// dialog back with the earlier text. Esc stores as well, from the standing text: "-05:30" gives
// -330 and is rewritten as " -05:30", while "25:00" gives 0.
TEST_F(Settings, LocalOffsetDialogLoop) {
  const struct {
    const char* legend;
    const char* before;
    std::vector<Answer> answers;
    std::vector<std::string> shown;
    int minutes;
    const char* text;
  } rows[] = {
      {"5:30", "00:00", {{kOffset, "5:30", cmOK}}, {"00:00"}, 330, " 05:30"},
      {"-5:30", "00:00", {{kOffset, "-5:30", cmOK}}, {"00:00"}, -330, " -05:30"},
      {"the sign of no hours is kept", "00:00", {{kOffset, "-0:30", cmOK}}, {"00:00"}, -30, " -00:30"},
      {"24:00 is refused, the offset that stands shown again",
       " 05:30",
       {{kOffset, "24:00", cmOK}, {kOffset, "1:00", cmOK}},
       {" 05:30", " 05:30"},
       60,
       " 01:00"},
      {"5:75 is refused; Esc then keeps the offset that stands",
       " -05:30",
       {{kOffset, "5:75", cmOK}, {kOffset, kAsShown, cmCancel}},
       {" -05:30", " -05:30"},
       -330,
       " -05:30"},
      {"5 alone shows the text unchanged",
       "-05:30",
       {{kOffset, "5", cmOK}, {kOffset, "2:15", cmOK}},
       {"-05:30", "-05:30"},
       135,
       " 02:15"},
      {"Esc re-applies the current offset in the dialog's form",
       "-05:30",
       {{kOffset, "9:00", cmCancel}},
       {"-05:30"},
       -330,
       " -05:30"},
      {"Esc with an out-of-range text from the file applies 0",
       "25:00",
       {{kOffset, kAsShown, cmCancel}},
       {"25:00"},
       0,
       " 00:00"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    settings.localOffsetText = r.before;
    ui.shown.clear();
    ui.boxes.clear();
    // With the flag cleared, the rows that end in Esc pass only if the command stores the offset
    // again.
    forgetOffset();
    ui.script.assign(r.answers.begin(), r.answers.end());
    commands.localOffsetDialog();
    EXPECT_EQ(ui.shown, r.shown);
    // Only entries confirmed with OK count, so the "9:00" typed before Esc is not considered. An
    // answer may hold no typed text, hence the check of a.typed before it is dereferenced.
    const bool outOfRange = std::any_of(r.answers.begin(), r.answers.end(), [](const Answer& a) {
      return a.command == cmOK && a.typed && parseOffsetEntry(*a.typed).kind == OffsetText::OutOfRange;
    });
    EXPECT_EQ(ui.boxes, outOfRange ? std::vector<std::string>{kLocalOffsetRefused} : std::vector<std::string>{})
        << "an entry out of range is refused with a box";
    EXPECT_EQ(storedOffset(), r.minutes);
    EXPECT_EQ(settings.localOffsetText, r.text);
    EXPECT_EQ(configFile(), std::string("5,") + r.text + ",FIXDESK.LOG\n");
  }
}

// The directory does not exist, so storing fails after the new interval was taken. The 12 is not
// rolled back: it stays in settings, and the box reports that the file was not stored.
TEST_F(Settings, StoreFailureIsShownAndTheValueStays) {
  settings.configPath = dir.file("no/such/dir/FIXDESK.CFG");
  ui.script = {{kInterval, "12", cmOK}};
  commands.logIntervalDialog();
  EXPECT_EQ(settings.logInterval, 12);
  EXPECT_EQ(ui.boxes, std::vector<std::string>{kConfigStoreFailed});
}

TEST_F(Settings, LoadConfiguration) {
  // A missing file (nullopt) and an empty one ("") both lead to the box and the default file. A
  // refused field is replaced alone: "0,01:00,X.LOG" gets interval 5 and keeps its offset and
  // name. "25:00" differs, since its text stays, 0 is stored and no box appears. The name with the
  // control byte is split into two literals because a hex escape takes in the hex digits after it,
  // and B is one.
  const struct {
    const char* legend;
    std::optional<std::string> file;  // none: no file
    int interval;
    const char* offsetText;
    int offset;                // stored for the run, minutes
    const char* logFile;
    bool created;            // the "Does Not Exist" box and the default file
    bool notice;             // a refused field was shown
  } rows[] = {
      {"no file", std::nullopt, 5, "00:00", 0, "FIXDESK.LOG", true, false},
      {"empty file", "", 5, "00:00", 0, "FIXDESK.LOG", true, false},
      {"the usual line", "10,-05:30,trips/TRIP.LOG\n", 10, "-05:30", -330, "trips/TRIP.LOG", false, false},
      {"as the dialog writes it", "10, -05:30,TRIP.LOG\n", 10, "-05:30", -330, "TRIP.LOG", false, false},
      {"offset out of range stays 0, text kept", "10,25:00,X.LOG", 10, "25:00", 0, "X.LOG", false, false},
      {"interval 0 becomes 5 and is shown", "0,01:00,X.LOG", 5, "01:00", 60, "X.LOG", false, true},
      {"no name, as an earlier version wrote it: interval and offset kept", "7, -05:30,\n", 7, "-05:30",
       -330, "FIXDESK.LOG", false, true},
      {"a control byte in the name", "7,01:00,A\x01" "B", 7, "01:00", 60, "FIXDESK.LOG", false, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    // Removes what an earlier row left, so a row without a file finds none wherever it stands in
    // the table.
    std::remove(settings.configPath.c_str());
    if (r.file) fakes::spill(settings.configPath, *r.file);
    MonitorSettings fresh;
    fresh.configPath = settings.configPath;
    // Only the path is carried over, so a name or offset text loaded by the row before cannot pass
    // for this row's result.
    settings = fresh;
    ui.boxes.clear();
    forgetOffset();
    commands.loadConfiguration();
    EXPECT_EQ(settings.logInterval, r.interval);
    EXPECT_EQ(settings.localOffsetText, r.offsetText);
    EXPECT_EQ(settings.logFileName, r.logFile);
    EXPECT_EQ(storedOffset(), r.offset) << "the earlier run's offset never stands";
    if (r.created) {
      EXPECT_EQ(ui.boxes, std::vector<std::string>{kConfigCreated});
      EXPECT_EQ(configFile(), "5,00:00,FIXDESK.LOG") << "19 characters, no line end";
    } else {
      EXPECT_EQ(ui.boxes.size(), r.notice ? 1u : 0u);
      EXPECT_EQ(configFile(), r.file) << "a readable file is left as it is";
    }
  }
}

// A file that does not parse is kept as FIXDESK.CFG.bad (the next one
// under the next free name, none overwritten), the box says which line was
// refused and why, and the run goes on with the defaults.
TEST_F(Settings, AFileThatDoesNotParseIsKeptAndTheDefaultsGoOn) {
  const struct {
    const char* legend;
    std::string file;
    const char* refusal;  // line and reason
  } rows[] = {
      {"two fields", "10,TRIP.LOG", "line 1 refused:\n\003no comma after the offset"},
      {"no interval", "abc,-05:30,X.LOG\n", "line 1 refused:\n\003the interval is not a number"},
      {"binary", std::string("\x7f" "ELF\x02\x01\x00\x00", 8), "line 1 refused:\n\003the interval is not a number"},
      {"an interval of 13 digits", "1234567890123,00:00,X.LOG",
       "line 1 refused:\n\003the interval has too many digits"},
      {"after blank lines", "\r\n\n7;00:00;X.LOG", "line 3 refused:\n\003no comma after the interval"},
  };
  // The kept files stay in the directory from row to row, so the expected names run .bad, .bad.1,
  // .bad.2 and so on.
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    fakes::spill(settings.configPath, r.file);
    MonitorSettings fresh;
    fresh.configPath = settings.configPath;
    // 9 is not the default, so finding 5 afterwards shows that loading put the defaults in place.
    fresh.logInterval = 9;
    settings = fresh;
    ui.boxes.clear();
    forgetOffset();
    commands.loadConfiguration();
    const std::string bad = n == 0 ? ".bad" : ".bad." + std::to_string(n);
    ++n;
    EXPECT_EQ(ui.boxes, std::vector<std::string>{"\003FIXDESK.CFG " + std::string(r.refusal) +
                                                  "\n\003Kept as FIXDESK.CFG" + bad + ";\n\003using the defaults."});
    EXPECT_EQ(fakes::slurp(settings.configPath + bad), r.file) << "kept as it was";
    EXPECT_EQ(configFile(), "5,00:00,FIXDESK.LOG") << "the defaults";
    EXPECT_EQ(settings.logInterval, 5);
    EXPECT_EQ(settings.logFileName, "FIXDESK.LOG");
    EXPECT_EQ(storedOffset(), 0);
  }
}

// The clock is set in UTC whatever the local time offset (the system's
// time zone makes its local time); the warning names that time, and a
// refusal its reason.
TEST_F(Settings, SetClockFromGpsTime) {
  init.offset_hours = -5;
  init.offset_minutes = -30;
  // 259217.5 less 18 seconds is 259199.5, half a second before the end of the week's third day.
  // The warning drops the half second.
  const std::string warning =
      "PC clock will now be set to 2026-12-22 23:59:59 UTC from GPS time. Press Esc if you do not "
      "want to set PC clock.";
  // The sensor's answer is judged before the user is asked: a bad status, a negative time of week
  // or one far too large gives the kNoDateTime box and no warning. The row that sets the clock
  // stands last, because the checks after the loop read the time it set.
  const struct {
    const char* legend;
    int16_t warning;
    int16_t status;
    float timeOfWeek;
    bool refuse;
    bool warned;
    const char* box;  // null: none
    bool set;
  } rows[] = {
      {"Esc at the warning changes nothing", cmCancel, 0, 259217.5f, false, true, nullptr, false},
      {"no answer", cmOK, -102, 259217.5f, false, false, kNoDateTime, false},
      {"the sensor has no time yet", cmOK, 0, -1.0f, false, false, kNoDateTime, false},
      {"a time past the week's end", cmOK, 0, 1e30f, false, false, kNoDateTime, false},
      {"the system refuses", cmOK, 0, 259217.5f, true, true,
       "Error setting PC time/date\nOperation not permitted", false},
      {"set", cmOK, 0, 259217.5f, false, true, nullptr, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    ui.boxes.clear();
    ui.warnings.clear();
    queries = 0;
    ui.warningAnswer = r.warning;
    timeStatus = r.status;
    gpsTime.time_of_week = r.timeOfWeek;
    clock.refuse(r.refuse);
    // The count runs on over the rows, so a row's share is a difference; a refused attempt must
    // not add to it.
    const int setsBefore = clock.sets();
    commands.setClock();
    // One query feeds both the warning and the clock; the time is not asked for again after OK.
    EXPECT_EQ(queries, 1);
    EXPECT_EQ(ui.warnings, r.warned ? std::vector<std::string>{warning} : std::vector<std::string>{});
    EXPECT_EQ(ui.boxes, r.box ? std::vector<std::string>{r.box} : std::vector<std::string>{});
    EXPECT_EQ(clock.sets() - setsBefore, r.set ? 1 : 0);
  }
  // 2026-12-22 23:59:59.5 UTC, and the answer's time on the line since.
  const PcUtcTime t = clock.setTo();
  EXPECT_EQ(t.seconds, 1797983999);
  // The half second plus 16 ms makes at least 516000000 ns, and the next check allows less than
  // 200 ms on top.
  EXPECT_GE(t.nanoseconds, 500000000 + 16000000);
  EXPECT_LT(t.nanoseconds, 500000000 + 16000000 + 200000000) << "no more than the test's own time";
}

}  // namespace
