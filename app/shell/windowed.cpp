#include "app/shell/windowed.h"

#include <locale.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/shell/first_frame.h"
#include "app/shell/monitor_app.h"
#include "app/shell/terminal_output.h"
#include "platform/host/console.h"

namespace {

constexpr int kExitStartFailed = 1;
constexpr std::size_t kScreenBuffer = 16384;  // more than a whole 80x25 screen with its colours

// The toolkit follows the user's locale. One that is not installed here
// leaves it with C, but a name that says UTF-8 still means a UTF-8
// terminal: C.UTF-8 has that character set.
void keepUtf8Terminals() {
  const locale_t named = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (named != static_cast<locale_t>(nullptr)) {
    freelocale(named);
    return;
  }
  if (pc_charset_is_utf8(pc_locale_charset(""))) setenv("LC_ALL", "C.UTF-8", 1);
}

// Lives to the end of the process: the exit's own flush of stdout and the
// first frame's leaving still write through it.
TerminalOutput& terminalOutput() {
  static TerminalOutput output;
  return output;
}

bool stopAsked(void* startup) { return static_cast<SensorStartup*>(startup)->stopRequest().load(); }

// The first frame's look while it is on the screen and the toolkit does
// not have the terminal yet: an end of the program then must leave the
// alternate screen (the toolkit itself ends the process on some errors,
// with exit).
std::optional<FrameLook>& firstFramePending() {
  static std::optional<FrameLook> pending;
  return pending;
}

void leaveFirstFrame() {
  if (!firstFramePending()) return;
  const FrameLook look = *firstFramePending();
  firstFramePending().reset();
  std::fflush(stdout);
  terminalOutput().write(firstFrameLeave(look));
}

// The start-up screen at once, on a terminal whose handling of it is known
// (both ends of it a terminal: the toolkit ends at once when input is none;
// UTF-8, 80x25 at least); elsewhere the toolkit's first frame is the first.
void showFirstFrame(bool colorMode) {
  winsize size{};
  const char* term = std::getenv("TERM");
  const FrameTerminal terminal{term != nullptr ? term : "", std::getenv("TMUX") != nullptr,
                               std::getenv("STY") != nullptr};
  const std::optional<FrameLook> look = firstFrameLook(terminal);
  if (!look || isatty(STDIN_FILENO) == 0 || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 ||
      !firstFrameFits(size.ws_col, size.ws_row) || !pc_charset_is_utf8(pc_locale_charset("")))
    return;
  static bool registered = false;
  if (!registered) registered = std::atexit(leaveFirstFrame) == 0;
  firstFramePending() = look;
  if (!terminalOutput().write(firstFrameBytes(startScreen(size.ws_col, size.ws_row, colorMode), *look)))
    leaveFirstFrame();
}

}  // namespace

int runWindowed(int argc, char** argv, const StartupOptions& options, GpsInitData& init,
                SensorStartup& startup, SensorShare& share) {
  keepUtf8Terminals();
  // The toolkit ends each screen update with a flush of stdout: fully
  // buffered, an update is one write to the terminal, where line buffering
  // made one at every line feed the toolkit moves the cursor with.
  std::setvbuf(stdout, nullptr, _IOFBF, kScreenBuffer);
  terminalOutput().open(stopAsked, &startup);
  // The toolkit reads its own options from the command line: it sees only
  // the program name (ours were read already).
  const int fcArgc = argc > 0 ? 1 : 0;
  char* fcArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
  showFirstFrame(options.colorMonitor);
  // The toolkit's font and title queries are for features these programs
  // do not use (a font of its own, the title put back), and a terminal
  // that does not answer them (xterm by default) costs 150 ms each before
  // the first frame.
  finalcut::FStartOptions::getInstance().terminal_data_request = false;
  int code = kExitOk;
  try {
    TMonitorApp app{fcArgc, fcArgv, options, init, startup, &share};
    const std::optional<FrameLook> frame = firstFramePending();
    firstFramePending().reset();  // the toolkit has the terminal, and restores it
    // Where its detection found a terminal it sets no palette on, the
    // terminal gets its own back: the screen is then the toolkit's own.
    if (frame && !finalcut::FTerm::canChangeColorPalette()) {
      std::fflush(stdout);
      terminalOutput().write(firstFramePaletteReset(*frame));
    }
    terminalOutput().takeStdout(kScreenBuffer);
    switch (app.start()) {
      case StartOutcome::kRunning: code = app.run(); break;
      case StartOutcome::kFailed: code = kExitStartFailed; break;
      case StartOutcome::kStopped: code = kExitOk; break;
    }
  } catch (...) {
    leaveFirstFrame();
    throw;
  }
  terminalOutput().giveBackStdout();
  terminalOutput().silenceIfStalled();
  // The screen is restored now: the reason stays readable after the exit.
  if (!startup.portOpenError().empty())
    std::fprintf(stderr, "%s\n", startup.portOpenError().c_str());
  return code;
}
