// The screen the program writes before the toolkit has the terminal, end to
// end: it is the toolkit's own first frame, cell for cell and colour for
// colour; it is written only where it can be; and after the program the
// shell's cursor is back on its row.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_support.h"

extern char** environ;

namespace {

using namespace e2e;

constexpr char kEnq = '\005';  // the toolkit's first byte: its terminal detection begins
constexpr const char* kAttributesRequest = "\033[>c";  // the toolkit's second question
constexpr const char* kInitializing = "Initializing...";

// What the environment says the terminal is inside of.
enum class Inside : uint8_t { kNothing, kTmux, kScreenInTmux };

struct Launch {
  std::string term;
  Inside inside;
  std::string lang;
  std::string option;  // "" or one option
  unsigned short columns;
  unsigned short rows;
};

// The environment of a launch: ours, with the terminal type and the locale
// of `l` and the program's home.
std::vector<std::string> environmentOf(const Launch& l, const std::string& home) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string v = *e;
    const std::string name = v.substr(0, v.find('='));
    if (name != "TERM" && name != "TMUX" && name != "STY" && name != "LANG" && name != "LC_ALL" &&
        name != "LC_CTYPE" && name != "FIXDESK_HOME")
      env.push_back(v);
  }
  env.push_back("TERM=" + l.term);
  if (l.inside != Inside::kNothing) env.push_back("TMUX=/tmp/tmux-0/default,1,0");
  if (l.inside == Inside::kScreenInTmux) env.push_back("STY=1.pts-0.host");
  env.push_back("LANG=" + l.lang);
  env.push_back("FIXDESK_HOME=" + home);
  return env;
}

// What the program writes on a terminal of its own, until `done(out)`
// holds for its output so far (the program is ended then); nothing when it
// never did. The terminal answers the toolkit's device attributes request
// with `attributes` ("": it answers nothing).
std::optional<std::string> outputUntil(const std::string& dir, const Launch& l, const std::string& attributes,
                                       const std::function<bool(std::string& out)>& done) {
  SilentPty terminal;
  SilentPty line;
  if (terminal.path().empty() || line.path().empty()) return std::nullopt;
  std::vector<std::string> env = environmentOf(l, dir);
  std::vector<char*> envp;
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {kFixdesk, "-c", line.path()};
  if (!l.option.empty()) args.push_back(l.option);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = spawnOnTerminal(terminal, line, argv, envp, dir, {l.rows, l.columns, 0, 0});
  std::string out;
  bool finished = false;
  bool asked = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!finished && pid > 0 && std::chrono::steady_clock::now() < end) {
    pollfd p{terminal.master(), POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(terminal.master(), buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (!asked && !attributes.empty() && out.find(kAttributesRequest) != std::string::npos) {
      asked = true;
      if (write(terminal.master(), attributes.data(), attributes.size()) < 0) break;
    }
    finished = done(out);
  }
  if (pid > 0) {
    kill(pid, SIGKILL);
    int status;
    waitpid(pid, &status, 0);
  }
  if (!finished) return std::nullopt;
  return out;
}

// What the program writes on a terminal that answers nothing, up to the
// toolkit's first byte; nothing when that byte never came.
std::optional<std::string> outputBeforeToolkit(const std::string& dir, const Launch& l) {
  return outputUntil(dir, l, "", [](std::string& out) {
    const std::size_t enq = out.find(kEnq);
    if (enq == std::string::npos) return false;
    out.resize(enq);
    return true;
  });
}

// The screen of `term` (with colours) once `ready` holds and it shows the
// notice, the same in three captures in a row; "" when it never did.
std::string settledScreen(Terminal& term, const std::function<bool()>& ready) {
  std::string last;
  int same = 0;
  const bool settled = waitUntil(
      [&] {
        if (!ready()) return false;
        std::string now = term.screen(true);
        same = now == last && now.find(kInitializing) != std::string::npos ? same + 1 : 0;
        last = std::move(now);
        return same >= 2;
      },
      20);
  return settled ? last : "";
}

struct FrameCase {
  const char* legend;
  Launch launch;
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.legend; }

class FirstFrame : public ::testing::TestWithParam<FrameCase> {};

// The first frame replayed in one pane; the program in another, where
// tmux answers the toolkit's questions, once the toolkit has drawn (it
// switches the mouse on after its detection).
TEST_P(FirstFrame, IsTheToolkitsFirstFrame) {
  const Launch& l = GetParam().launch;
  Scratch scratch;
  const std::optional<std::string> frame = outputBeforeToolkit(scratch.dir, l);
  ASSERT_TRUE(frame.has_value()) << "the toolkit never began";
  ASSERT_FALSE(frame->empty()) << "no first frame";
  writeFile(scratch.dir + "/first-frame", *frame);
  Terminal replay{scratch.dir, "cat first-frame && sleep 600"};
  const std::string replayed = settledScreen(replay, [] { return true; });
  ASSERT_FALSE(replayed.empty()) << replay.screen();

  SilentPty line;
  Terminal program{scratch.dir, "env -u LC_ALL -u LC_CTYPE -u STY TERM=" + l.term + " LANG=" + l.lang + " " +
                                    quote(kFixdesk) + " -c " + quote(line.path()) + " " + l.option};
  // A terminal type of its own window writes no first frame in the pane.
  const std::string drawn = settledScreen(
      program, [&] { return l.inside == Inside::kNothing || program.display("#{mouse_any_flag}") == "1"; });
  ASSERT_FALSE(drawn.empty()) << program.screen();
  EXPECT_EQ(replayed, drawn);
}

// The program's own pane in tmux says so in TMUX, as the pty's launch does.
const FrameCase kFrameCases[] = {
    {"Tmux256Colours",             {"tmux-256color", Inside::kTmux, "C.UTF-8", "", 80, 25}},
    {"Tmux256ColoursColourOption", {"tmux-256color", Inside::kTmux, "C.UTF-8", "-C", 80, 25}},
    {"Screen8Colours",             {"screen", Inside::kTmux, "C.UTF-8", "", 80, 25}},
    {"Screen8ColoursColourOption", {"screen", Inside::kTmux, "C.UTF-8", "-C", 80, 25}},
    {"Xterm256Colours",            {"xterm-256color", Inside::kNothing, "C.UTF-8", "", 80, 25}},
    {"XtermColourOption",          {"xterm", Inside::kNothing, "C.UTF-8", "-C", 80, 25}},
    {"LinuxConsole",               {"linux", Inside::kNothing, "C.UTF-8", "", 80, 25}},
    {"LinuxConsoleColourOption",   {"linux", Inside::kNothing, "C.UTF-8", "-C", 80, 25}},
};

INSTANTIATE_TEST_SUITE_P(Terminals, FirstFrame, ::testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.legend); });

class NoFirstFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(NoFirstFrame, NothingComesBeforeTheToolkit) {
  Scratch scratch;
  const std::optional<std::string> frame = outputBeforeToolkit(scratch.dir, GetParam().launch);
  ASSERT_TRUE(frame.has_value()) << "the toolkit never began";
  EXPECT_EQ(*frame, "");
}

const FrameCase kNoFrameCases[] = {
    {"UnknownTerminal",    {"dumb", Inside::kTmux, "C.UTF-8", "", 80, 25}},
    {"Vt100",              {"vt100", Inside::kNothing, "C.UTF-8", "", 80, 25}},
    {"XtermThroughTmux",   {"xterm-256color", Inside::kTmux, "C.UTF-8", "", 80, 25}},
    {"XtermInGnuScreen",   {"xterm", Inside::kScreenInTmux, "C.UTF-8", "", 80, 25}},
    {"LinuxNotUtf8",       {"linux", Inside::kNothing, "C", "", 80, 25}},
    {"ScreenOutsideTmux",  {"screen", Inside::kNothing, "C.UTF-8", "", 80, 25}},
    {"GnuScreenInTmux",    {"screen", Inside::kScreenInTmux, "C.UTF-8", "", 80, 25}},
    {"NotUtf8",            {"tmux-256color", Inside::kTmux, "C", "", 80, 25}},
    {"Latin1",             {"tmux-256color", Inside::kTmux, "C.ISO-8859-1", "", 80, 25}},
    {"TooNarrow",          {"tmux-256color", Inside::kTmux, "C.UTF-8", "", 79, 25}},
    {"TooShort",           {"tmux-256color", Inside::kTmux, "C.UTF-8", "", 80, 24}},
};

INSTANTIATE_TEST_SUITE_P(Terminals, NoFirstFrame, ::testing::ValuesIn(kNoFrameCases),
                         [](const auto& info) { return std::string(info.param.legend); });

struct PaletteCase {
  const char* legend;
  const char* attributes;  // the terminal's answer to the device attributes request
  bool toolkitsPalette;    // the toolkit sets its own palette there
};

void PrintTo(const PaletteCase& c, std::ostream* os) { *os << c.legend; }

class FirstFramePalette : public ::testing::TestWithParam<PaletteCase> {};

// The first frame sets the toolkit's palette on an xterm; where the toolkit
// then sets none (Konsole and Tera Term say they are xterms), the terminal
// gets its own palette back once the toolkit has drawn.
TEST_P(FirstFramePalette, IsTheToolkitsOrTheTerminalsOwn) {
  constexpr const char* kSet = "\033]4;";
  constexpr const char* kReset = "\033]104\007";
  Scratch scratch;
  const Launch l{"xterm-256color", Inside::kNothing, "C.UTF-8", "", 80, 25};
  const bool toolkits = GetParam().toolkitsPalette;
  // Until the palette in effect at the end has come, after the toolkit's frame.
  const std::optional<std::string> out = outputUntil(scratch.dir, l, GetParam().attributes, [&](std::string& o) {
    const std::size_t asked = o.find(kAttributesRequest);
    if (asked == std::string::npos || o.find(kInitializing, asked) == std::string::npos) return false;
    const std::size_t last = o.rfind(toolkits ? kSet : kReset);
    return last != std::string::npos && last > asked;
  });
  ASSERT_TRUE(out.has_value()) << (toolkits ? "the toolkit set no palette" : "the terminal's palette never came back");
  EXPECT_LT(out->find(kSet), out->find(kAttributesRequest)) << "the first frame's palette";
  if (toolkits)
    EXPECT_GT(out->rfind(kSet), out->rfind(kReset));
  else
    EXPECT_GT(out->rfind(kReset), out->rfind(kSet));
}

const PaletteCase kPaletteCases[] = {
    {"Xterm", "\033[>41;379;0c", true},
    {"GnomeTerminal", "\033[>65;6800;1c", true},
    {"Konsole", "\033[>0;115;0c", false},
    {"TeraTerm", "\033[>32;278;0c", false},
};

INSTANTIATE_TEST_SUITE_P(Terminals, FirstFramePalette, ::testing::ValuesIn(kPaletteCases),
                         [](const auto& info) { return std::string(info.param.legend); });

// The toolkit saves the cursor for its end where the first frame left it:
// on the shell's row, so the shell goes on below its own lines.
TEST(FirstFrameEnd, TheShellsCursorIsBackOnItsRow) {
  Scratch scratch;
  writeFile(scratch.dir + "/FIXDESK.CFG", "5,00:00,FIXDESK.LOG");
  Simulator sim{scratch.dir + "/gps", "--start warm"};
  Terminal term{scratch.dir, "sh -c " + quote("printf 'one\\ntwo\\nthree\\n'; exec " + quote(kFixdesk) +
                                              " -c " + quote(scratch.dir + "/gps"))};
  ASSERT_TRUE(term.waitFor("FIELDNAV APPLICATION DEMONSTRATION", 20)) << term.screen();
  term.keys("M-x");
  ASSERT_TRUE(term.waitFor("EXITED rc=0", 15)) << term.screen();
  EXPECT_EQ(term.line(0), "one");
  EXPECT_EQ(term.line(2), "three");
  EXPECT_EQ(term.line(3), "EXITED rc=0");
}

}  // namespace
