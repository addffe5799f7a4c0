// The windowed application's plain logic: coordinates, colour roles, key
// and command tables, status line, clock text, static text, idle pacing,
// mouse filter, history lists and the shell program.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/shell/idle_pacer.h"
#include "app/ui/clock_view.h"
#include "app/ui/colors.h"
#include "app/base/commands.h"
#include "app/ui/dos_shell.h"
#include "app/ui/file_dialogs.h"
#include "app/ui/history.h"
#include "app/ui/message_box.h"
#include "app/ui/mouse_filter.h"
#include "app/ui/static_text.h"
#include "app/ui/status_line.h"
#include "app/base/tv_coords.h"
#include "tests/support/temp_dir.h"

namespace {

using tv::FcPoint;
using tv::Space;
using tv::TPoint;
using tv::TRect;

// Checks the parts of the windowed program that work without a screen, mostly as tables of inputs
// and expected results whose legend names the failing row. Time is handed in as text or as time
// points, so the pacing tests step through minutes without sleeping. The command tests hold the
// menu table, the status table and commandForKey against each other, so a change to one of them
// has to be followed in the others. The history lists and the environment belong to the whole
// process and outlast a single test, so the tests that use them set their own starting state.
TEST(Coordinates, MapToTheToolkitPerSpace) {
  struct Case {
    const char* legend;
    Space space;
    TPoint tv;
    FcPoint fc;
  };
  // The toolkit counts cells from 1, so screen, desktop and print positions gain one on both axes:
  // (71,0) becomes (72,1). Child positions pass through unchanged.
  const Case cases[] = {
      {"clock at the screen's column 71 of the top line", Space::kScreen, {71, 0}, {72, 1}},
      {"monitor window at desktop (1,1)", Space::kDesktop, {1, 1}, {2, 2}},
      {"a value at window (30,2)", Space::kPrint, {30, 2}, {31, 3}},
      {"frame corner", Space::kPrint, {0, 0}, {1, 1}},
      {"dialog label at (2,2)", Space::kChild, {2, 2}, {2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(tv::tvToFc(c.space, c.tv), c.fc);
  }
  // The desktop starts below the menu bar, so only the row moves.
  EXPECT_EQ(tv::desktopToScreen({1, 1}), (TPoint{1, 2}));
}

TEST(Coordinates, RectangleHelpers) {
  const TRect desk{0, 0, 80, 23};
  // x is (80 - 39) / 2 = 20 and y is (23 - 10) / 2 = 6, rounded down; the far corner is that plus
  // the size, 59 and 16, and lies just outside the rectangle.
  EXPECT_EQ(desk.centred(39, 10), (TRect{20, 6, 59, 16}));
  EXPECT_EQ((TRect{1, 1, 77, 21}).grow(-1, -1), (TRect{2, 2, 76, 20}));
  // Nine cells up to the right edge, one more than the eight characters of the time.
  EXPECT_EQ(tv::clockBounds(80), (TRect{71, 0, 80, 1}));
}

TEST(Colors, HighlightIsEntryTwoOnlyWithTheColourOption) {
  EXPECT_EQ(tv::highlightEntry(true), 2);
  EXPECT_EQ(tv::highlightEntry(false), 1);
  EXPECT_EQ(tv::windowEntry(1), tv::ColorRole::kWindowText);
  EXPECT_EQ(tv::windowEntry(2), tv::ColorRole::kWindowHighlight);
  // With -C the highlight differs from the normal text; the gray look keeps
  // light gray behind both.
  const auto text = tv::roleColor(tv::ColorRole::kWindowText, true);
  const auto high = tv::roleColor(tv::ColorRole::kWindowHighlight, true);
  EXPECT_NE(text.attr, high.attr);
  EXPECT_EQ(text.bg(), 7);
  EXPECT_EQ(high.bg(), 7);
  // Black and white: no colour but black, white and grays anywhere.
  for (int r = 0; r < static_cast<int>(tv::ColorRole::kCount); ++r) {
    // kCount is the loop's bound, so it has to stay the last enumerator; a role added before it is
    // checked here without further work.
    SCOPED_TRACE(r);
    const auto a = tv::roleColor(static_cast<tv::ColorRole>(r), false);
    // In PC attributes 0 is black, 7 light gray, 8 dark gray and 15 white.
    for (int c : {a.fg(), a.bg()}) EXPECT_TRUE(c == 0 || c == 7 || c == 8 || c == 15) << c;
  }
}

TEST(Commands, KeysGiveTheirCommands) {
  struct Case {
    const char* legend;
    HotKey key;
    int16_t command;
  };
  const Case cases[] = {
      {"F3 opens a file", HotKey::kF3, cmOpenFile},  {"F10 opens the menu", HotKey::kF10, cmMenu},
      {"Alt-X quits", HotKey::kAltX, cmQuit},         {"Alt-M marks", HotKey::kAltM, cmMark},
      {"Alt-F3 closes", HotKey::kAltF3, cmClose},     {"no key", HotKey::kNone, 0},
      {"F5 opens the sky view", HotKey::kF5, cmSkyView},
      {"F7 opens the details", HotKey::kF7, cmDetailsView},
      {"F6 opens the timing view", HotKey::kF6, cmTimingView},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(commandForKey(c.key), c.command);
  }
}

// What the screen says of a key is what the key does: the shortcut shown
// beside a menu item and the key of a status line item give that item's
// command.
TEST(Commands, ShownKeysGiveTheCommandOfTheirItem) {
  const auto name = [](HotKey key) -> std::string {
    // A spelling of the key names kept apart from the tables, so that a wrong text there cannot
    // agree with itself. A key missing here yields an empty name and fails the comparison if the
    // tables show one.
    switch (key) {
      case HotKey::kF3: return "F3";
      case HotKey::kF5: return "F5";
      case HotKey::kF6: return "F6";
      case HotKey::kF10: return "F10";
      case HotKey::kAltX: return "Alt-X";
      case HotKey::kAltM: return "Alt-M";
      case HotKey::kAltF3: return "Alt-F3";
      case HotKey::kF7: return "F7";
      case HotKey::kNone: break;
    }
    return "";
  };
  for (const MenuEntry& e : kMenuTable) {
    if (e.text == nullptr) continue;
    SCOPED_TRACE(e.text);
    // Works both ways: an item without a key must show no shortcut, since a null keyText and kNone
    // both become the empty string.
    EXPECT_EQ(e.keyText ? std::string(e.keyText) : "", name(e.key)) << "the shortcut shown";
    // An item without a key still has its own command, while commandForKey gives 0 for kNone, so
    // the two are not compared.
    if (e.key != HotKey::kNone) { EXPECT_EQ(commandForKey(e.key), e.command); }
  }
  for (const StatusEntry& e : kStatusTable) {
    SCOPED_TRACE(name(e.key));
    EXPECT_EQ(commandForKey(e.key), e.command);
    if (e.text != nullptr) { EXPECT_TRUE(std::string(e.text).starts_with("~" + name(e.key) + "~ ")) << e.text; }
  }
}

// Each menu item is picked by its hot letter, each menu by its own.
TEST(Commands, HotLettersPickOneItemEach) {
  const auto letter = [](const char* text) {
    const char* tilde = std::strchr(text, '~');
    // Takes the character after the first tilde, so E~x~it gives x, and '\0' if there is no tilde.
    // The cast is needed because tolower is undefined for negative values, which the byte \360 is
    // where char is signed.
    return tilde ? static_cast<char>(std::tolower(static_cast<unsigned char>(tilde[1]))) : '\0';
  };
  std::vector<std::string> menus;
  std::vector<char> menuLetters, itemLetters;
  for (const MenuEntry& e : kMenuTable) {
    // A menu begins where the name differs from the row before, so the rows of one menu must stand
    // together in kMenuTable. If a menu came back further down it would be entered twice and its
    // letter would fail the count at the end. Item letters start afresh, as they need to differ
    // only within a menu.
    if (menus.empty() || menus.back() != e.menu) {
      menus.push_back(e.menu);
      menuLetters.push_back(letter(e.menu));
      itemLetters.clear();
    }
    if (e.text == nullptr) continue;
    SCOPED_TRACE(e.text);
    EXPECT_NE(letter(e.text), '\0');
    // Counted before the letter is added, so only the items above it in the same menu can clash.
    EXPECT_EQ(std::count(itemLetters.begin(), itemLetters.end(), letter(e.text)), 0) << "in " << e.menu;
    itemLetters.push_back(letter(e.text));
  }
  for (std::size_t i = 0; i < menuLetters.size(); ++i)
    EXPECT_EQ(std::count(menuLetters.begin(), menuLetters.end(), menuLetters[i]), 1) << menus[i];
}

TEST(Commands, MenusInTheirOrder) {
  std::vector<std::string> menus;
  for (const MenuEntry& e : kMenuTable)
    if (menus.empty() || menus.back() != e.menu) menus.push_back(e.menu);
  EXPECT_EQ(menus, (std::vector<std::string>{"~\360~", "~F~ile", "~L~ogging", "~O~ption", "~M~ark"}));
  // The tilde pair becomes one & before the hot letter, the toolkit's way of marking it; text
  // without tildes keeps its leading blank and gets no mark.
  EXPECT_EQ(tv::hotKeyText("E~x~it").toString(), "E&xit");
  EXPECT_EQ(tv::hotKeyText(" OK").toString(), " OK");
}

TEST(StatusLine, ItemsAtTheirColumnsAndClicks) {
  const auto cells = tv::statusLayout(80);
  ASSERT_EQ(cells.size(), 3u);
  std::string line(80, ' ');
  // An item's text begins one cell after its x, which leaves a blank before it. Alt-F3 Close has
  // 12 characters and fills columns 1 to 12, Alt-M Mark begins at 15 and Alt-X Exit at 27.
  for (const tv::StatusCell& c : cells) line.replace(c.x + 1, c.hot.size() + c.rest.size(), c.hot + c.rest);
  EXPECT_EQ(line.substr(0, 38), " Alt-F3 Close  Alt-M Mark  Alt-X Exit ");
  EXPECT_EQ(tv::statusCommandAt(3, 80), cmClose);
  EXPECT_EQ(tv::statusCommandAt(16, 80), cmMark);
  EXPECT_EQ(tv::statusCommandAt(30, 80), cmQuit);
  // 0 means no command, the same value commandForKey gives for no key.
  EXPECT_EQ(tv::statusCommandAt(60, 80), 0);
  // Alt-F3 Close ends at column 12, but Alt-M Mark would run to column 24, past a width of 20.
  EXPECT_EQ(tv::statusLayout(20).size(), 1u);  // what does not fit is not drawn
}

TEST(Clock, EightCharactersOfTheTimeOfDay) {
  // Fields are padded to two digits, and the 99 in the last field does not round the second up.
  EXPECT_EQ(tv::clockText(PcDateTime{2026, 12, 22, 7, 5, 9, 99}), "07:05:09");
  EXPECT_EQ(tv::clockText(PcDateTime{2026, 1, 1, 23, 59, 59, 0}), "23:59:59");
  EXPECT_EQ(tv::clockText(PcDateTime{2026, 1, 1, 0, 0, 0, 0}), "00:00:00");
  EXPECT_EQ(tv::clockText(PcDateTime{2026, 1, 1, 10, 40, 30, 0}), "10:40:30");
}

// --- static text ---------------------------------------------------------------

TEST(StaticText, LinesCentringAndWrapping) {
  const auto notice = tv::layoutStaticText("\n  Initializing...\n\n  Please Wait...", 30, 7);
  ASSERT_EQ(notice.size(), 4u);
  EXPECT_EQ(notice[1].text, "  Initializing...");
  EXPECT_EQ(notice[3].text, "  Please Wait...");

  const auto centred = tv::layoutStaticText("\003Version: 1.08\nleft", 30, 5);
  ASSERT_EQ(centred.size(), 2u);
  // \003 centres its own line only and is not part of the text: Version: 1.08 has 13 characters,
  // so x is 8. The next line is back at 0.
  EXPECT_EQ(centred[0].x, (30 - 13) / 2);
  EXPECT_EQ(centred[1].x, 0);

  const auto wrapped = tv::layoutStaticText("Marking is disabled. Please enable logging", 20, 7);
  ASSERT_GE(wrapped.size(), 3u);
  for (const tv::TextLine& l : wrapped) EXPECT_LE(l.text.size(), 20u);
  // This line is exactly 20 characters long, so a full line must not be broken early. The 21
  // characters that remain no longer fit on one line, which makes three lines the least.
  EXPECT_EQ(wrapped[0].text, "Marking is disabled.");

  EXPECT_EQ(tv::layoutStaticText("a\nb\nc\nd", 10, 2).size(), 2u);  // cut at the height
}

TEST(StaticText, AboutBoxOfThisEdition) {
  const std::string about = tv::aboutText();
  EXPECT_NE(about.find("\003Fieldnav Sample Application\n"), std::string::npos);
  EXPECT_NE(about.find(fd::kEdition106 ? "\003Version: 1.06" : "\003Version: 1.08"), std::string::npos);
  EXPECT_LE(tv::layoutStaticText(about, 30, 7).size(), 7u);
}

// --- idle pacing -------------------------------------------------------------

// Drives the pacer as the idle step does and notes what each second asked
// for: C the clock and logging, S a cycle started, Tn its n-th time-out, X
// the almanac load cut off, A one started.
struct PacedWindow {
  // One pass at `timeOfDay`; true when it began a second.
  bool pass(IdlePacer& pacer, const char* timeOfDay) {
    if (!pacer.newSecond(timeOfDay)) return false;
    log += "C";
    const SecondSteps steps = pacer.second(idle);
    // Starting a cycle makes the window busy, and it stays so until a test sets idle again.
    // Time-outs come only from a cycle that is left busy.
    if (steps.startSatelliteCycle) {
      log += "S";
      idle = false;
    }
    if (steps.satelliteTimeout != 0) log += "T" + std::to_string(steps.satelliteTimeout);
    if (steps.abortAlmanacLoad) log += "X";
    if (steps.startAlmanacLoad) log += "A";
    return true;
  }
  bool idle = true;
  std::string log;
};

std::string secondText(int s) {
  char t[16];
  // 75 gives 12:01:15. The hour is fixed, so the texts repeat after 3600 seconds.
  std::snprintf(t, sizeof t, "12:%02d:%02d", s / 60 % 60, s % 60);
  return t;
}

TEST(IdlePacing, OncePerSecondChangeAndEveryCall) {
  IdlePacer pacer;
  PacedWindow t;
  EXPECT_TRUE(t.pass(pacer, "12:00:00"));   // the first pass always begins one
  EXPECT_FALSE(t.pass(pacer, "12:00:00"));  // same second: nothing is due
  EXPECT_TRUE(t.pass(pacer, "12:00:01"));
  EXPECT_EQ(t.log, "CSC");  // clock and log, satellite start; then clock and log
}

TEST(IdlePacing, SatelliteTimeoutsEveryFifteenSecondsOfABusyCycle) {
  IdlePacer pacer;
  PacedWindow t;
  // Seconds 0 to 45 hold the start and three periods of fifteen seconds. idle is never set back
  // here, so the one cycle stays busy throughout.
  for (int s = 0; s < 46; ++s) t.pass(pacer, secondText(s).c_str());
  std::string timeouts;
  for (char c : t.log)
    if (c == 'T' || (c >= '0' && c <= '9')) timeouts += c;
  EXPECT_EQ(timeouts, "T1T2T3");
  EXPECT_EQ(pacer.satelliteTimeoutCount(), 3);
  t.idle = true;  // the cycle ended: the next second starts a new one, count reset
  t.log.clear();
  t.pass(pacer, secondText(46).c_str());
  // Only the first two letters are compared, as other work may fall in the same second.
  EXPECT_EQ(t.log.substr(0, 2), "CS");
  EXPECT_EQ(pacer.satelliteTimeoutCount(), 0);
  // The second that starts a cycle already counts as one of its period.
  EXPECT_EQ(pacer.satelliteCountdown(), kSatellitePeriod - 1);
}

TEST(IdlePacing, AlmanacLoadStartsEveryMinuteAndIsCutOff) {
  IdlePacer pacer;
  PacedWindow t;
  std::vector<int> starts, aborts;
  for (int s = 0; s < 130; ++s) {
    t.log.clear();
    t.pass(pacer, secondText(s).c_str());
    if (t.log.find('A') != std::string::npos) starts.push_back(s);
    if (t.log.find('X') != std::string::npos) aborts.push_back(s);
  }
  // The first pass counts too, so the sixtieth falls on second 59.
  EXPECT_EQ(starts, (std::vector<int>{59, 119}));
  // Abort calls while the countdown is below the edition's threshold.
  ASSERT_FALSE(aborts.empty());
  // The countdown stands at 60 on second 0 and is compared before it drops. With a threshold of 15
  // the first abort comes at second 46, where it is 14; with 20 it comes at second 41, where it is
  // 19.
  EXPECT_EQ(aborts.front(), 60 - kAlmanacAbortBelow + 1);
  // The 60 moves the abort into the minute after the first start, giving the seconds a load may
  // run: 46 - 59 + 60 = 47.
  EXPECT_EQ(aborts.front() - starts.front() + 60, fd::kEdition106 ? 42 : 47);
}

// The clock's second waits for a position only when the last one came
// within the wait after its second, about a second ago.
TEST(SecondFlushTest, TheSecondWaitsOnlyForAPositionDueJustAfterIt) {
  using std::chrono::milliseconds;
  const SecondFlush::Clock::time_point t0{std::chrono::seconds(1000)};
  const auto at = [&](int ms) { return t0 + milliseconds(ms); };
  struct Case {
    const char* legend;
    int positionAfterSecond;  // ms after the second at 0; negative: none
    int nextSecond;           // when the next second begins
    int wait;                 // ms its update waits
  };
  // The wait is 40 ms with its end included, so a position at 40 earns a wait and one at 41 does
  // not. In the last row the position is 1988 ms old when the next second begins, too old to
  // expect another.
  const Case cases[] = {
      {"no position yet", -1, 1000, 0},
      {"a position just after its second", 12, 1000, 40},
      {"one at the wait's end", 40, 1000, 40},
      {"one later in the second", 41, 1000, 0},
      {"a sensor that stopped sending", 12, 2000, 0},
  };
  for (const Case& c : cases) {
    SecondFlush flush;
    EXPECT_EQ(flush.second(at(0)), milliseconds(0)) << c.legend;
    EXPECT_TRUE(flush.due(at(0))) << c.legend;
    flush.flushed();
    if (c.positionAfterSecond >= 0) flush.position(at(c.positionAfterSecond));
    // A position alone makes nothing pending; only the next call of second does.
    EXPECT_FALSE(flush.pending()) << c.legend;
    EXPECT_EQ(flush.second(at(c.nextSecond)), milliseconds(c.wait)) << c.legend;
    EXPECT_TRUE(flush.pending()) << c.legend;
    // Asked one millisecond before the wait ends. The max keeps a row with no wait from asking
    // about a time before its second began.
    EXPECT_EQ(flush.holding(at(c.nextSecond + std::max(c.wait - 1, 0))), c.wait > 0) << c.legend;
    EXPECT_TRUE(flush.due(at(c.nextSecond + c.wait))) << c.legend;
    flush.flushed();
    EXPECT_FALSE(flush.due(at(c.nextSecond + c.wait))) << c.legend;
  }
}

// --- mouse filter ------------------------------------------------------------

TEST(MouseFilter, OnlyAPlainLeftPressPasses) {
  struct Case {
    const char* legend;
    tv::MouseReport kind;
    std::string report;
    bool pass;
    bool complete;
  };
  const auto x11 = [](int code) {
    // An X11 report is three bytes after the prefix, each raised by 32: the button code, the
    // column and the row. The two exclamation marks are 33, column 1 and row 1.
    return std::string("\033[M") + static_cast<char>(32 + code) + "!!";
  };
  // The low two bits of the code name the button: 0 left, 1 middle, 2 right. 4 is shift, 32 motion
  // and 64 the wheel, so 4 and 32 still pass as left. An X11 release is 3, which names no button,
  // and passes. urxvt codes are raised by 32 as well, so 34 is the right button.
  const Case cases[] = {
      {"SGR left press", tv::MouseReport::kSgr, "\033[<0;10;5M", true, true},
      {"SGR left release", tv::MouseReport::kSgr, "\033[<0;10;5m", true, true},
      {"SGR right press", tv::MouseReport::kSgr, "\033[<2;10;5M", false, true},
      {"SGR middle press", tv::MouseReport::kSgr, "\033[<1;3;4M", false, true},
      {"SGR wheel", tv::MouseReport::kSgr, "\033[<64;3;4M", false, true},
      {"SGR left drag", tv::MouseReport::kSgr, "\033[<32;3;4M", true, true},
      {"SGR shift-left press: the buttons are still just the left one", tv::MouseReport::kSgr,
       "\033[<4;3;4M", true, true},
      {"X11 left press", tv::MouseReport::kX11, x11(0), true, true},
      {"X11 right press", tv::MouseReport::kX11, x11(2), false, true},
      {"X11 release", tv::MouseReport::kX11, x11(3), true, true},
      {"X11 wheel up", tv::MouseReport::kX11, x11(64), false, true},
      {"urxvt right press", tv::MouseReport::kUrxvt, "\033[34;10;5M", false, true},
      {"urxvt left press", tv::MouseReport::kUrxvt, "\033[32;10;5M", true, true},
      {"incomplete report", tv::MouseReport::kSgr, "\033[<2;10", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const tv::MouseVerdict v = tv::judgeMouseReport(c.kind, c.report.c_str());
    EXPECT_EQ(v.pass, c.pass);
    // A refused report still gives its full length, so it can be skipped whole; 0 says that its
    // end has not come yet.
    EXPECT_EQ(v.length, c.complete ? c.report.size() : 0u);
  }
}

// --- history, directories, shell ---------------------------------------------

TEST(History, NewestFirstWithoutDuplicates) {
  tv::historyClearAll();
  tv::historyAdd(tv::kHistoryOpenFile, "a.txt");
  tv::historyAdd(tv::kHistoryOpenFile, "b.txt");
  // Adding a name again moves it to the front instead of storing it twice, and the blank name
  // below is not stored.
  tv::historyAdd(tv::kHistoryOpenFile, "a.txt");
  tv::historyAdd(tv::kHistoryOpenFile, "   ");
  tv::historyAdd(tv::kHistoryChangeDir, "/tmp");
  EXPECT_EQ(tv::historyList(tv::kHistoryOpenFile), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(tv::historyList(tv::kHistoryChangeDir), (std::vector<std::string>{"/tmp"}));
  // More names than the list holds: the oldest fall out and the last one added is in front.
  for (int i = 0; i < 30; ++i) tv::historyAdd(tv::kHistoryOpenFile, std::to_string(i));
  EXPECT_EQ(tv::historyList(tv::kHistoryOpenFile).size(), tv::kHistoryMaxEntries);
  EXPECT_EQ(tv::historyList(tv::kHistoryOpenFile).front(), "29");
  tv::historyClearAll();
}

TEST(Directories, ListingAndPaths) {
  const fdtest::TempDir dir("/tmp/app_shell_dir");
  // With an empty path the files below would be made in the root directory, so the test stops
  // here.
  ASSERT_FALSE(dir.path().empty());
  const std::string& d = dir.path();
  for (const char* f : {"b.log", "a.txt", "noext"}) std::fclose(std::fopen((d + "/" + f).c_str(), "w"));
  ASSERT_EQ(mkdir((d + "/sub").c_str(), 0700), 0);
  const tv::DirListing all = tv::listDirectory(d, "*.*");
  EXPECT_EQ(all.files, (std::vector<std::string>{"a.txt", "b.log", "noext"}));  // "*.*" is every name
  EXPECT_EQ(all.dirs, (std::vector<std::string>{"../", "sub/"}));
  EXPECT_EQ(tv::listDirectory(d, "*.log").files, (std::vector<std::string>{"b.log"}));
  // An empty pattern matches no file; it does not stand for all of them.
  EXPECT_TRUE(tv::listDirectory(d, "").files.empty());
  EXPECT_TRUE(tv::hasWildcard("*.txt"));
  EXPECT_FALSE(tv::hasWildcard("a.txt"));
  EXPECT_EQ(tv::joinPath("/x", "y"), "/x/y");
  // A slash is added only where the directory does not end in one, and an absolute name replaces
  // the directory.
  EXPECT_EQ(tv::joinPath("/x/", "y"), "/x/y");
  EXPECT_EQ(tv::joinPath("/x", "/abs"), "/abs");
}

TEST(DosShell, ComspecThenShellThenBinSh) {
  struct Case {
    const char* legend;
    const char* comspec;
    const char* shell;
    const char* expected;
  };
  const Case cases[] = {
      {"COMSPEC wins", "/bin/dash", "/bin/bash", "/bin/dash"},
      {"SHELL when COMSPEC is unset", nullptr, "/bin/bash", "/bin/bash"},
      {"empty values count as unset", "", "", "/bin/sh"},
      {"neither", nullptr, nullptr, "/bin/sh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // Both variables are set or removed for each row, so no row sees values from the one before. A
    // null removes the variable, while an empty string leaves it set but empty.
    c.comspec ? setenv("COMSPEC", c.comspec, 1) : unsetenv("COMSPEC");
    c.shell ? setenv("SHELL", c.shell, 1) : unsetenv("SHELL");
    EXPECT_EQ(tv::shellProgram(), c.expected);
  }
}

}  // namespace
