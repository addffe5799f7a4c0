#include "app/shell/windowed.h"

#include <locale.h>

#include <cstdio>
#include <cstdlib>

#include "app/shell/monitor_app.h"
#include "platform/console.h"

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

}  // namespace

int runWindowed(int argc, char** argv, const StartupOptions& options, GpsInitData& init,
                SensorStartup& startup) {
  keepUtf8Terminals();
  // The toolkit ends each screen update with a flush of stdout: fully
  // buffered, an update is one write to the terminal, where line buffering
  // made one at every line feed the toolkit moves the cursor with.
  std::setvbuf(stdout, nullptr, _IOFBF, kScreenBuffer);
  // The toolkit reads its own options from the command line: it sees only
  // the program name (ours were read already).
  const int fcArgc = argc > 0 ? 1 : 0;
  char* fcArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
  int code = kExitOk;
  {
    TMonitorApp app{fcArgc, fcArgv, options, init, startup};
    switch (app.start()) {
      case StartOutcome::kRunning: code = app.run(); break;
      case StartOutcome::kFailed: code = kExitStartFailed; break;
      case StartOutcome::kStopped: code = kExitOk; break;
    }
  }
  // The screen is restored now: the reason stays readable after the exit.
  if (!startup.portOpenError().empty())
    std::fprintf(stderr, "%s\n", startup.portOpenError().c_str());
  return code;
}
