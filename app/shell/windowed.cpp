#include "app/shell/windowed.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/shell/monitor_app.h"

namespace {

constexpr int kExitStartFailed = 1;

bool localeIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0')
      return std::strstr(v, "UTF-8") != nullptr || std::strstr(v, "utf8") != nullptr ||
             std::strstr(v, "UTF8") != nullptr || std::strstr(v, "utf-8") != nullptr;
  }
  return false;
}

}  // namespace

int runWindowed(int argc, char** argv, const StartupOptions& options, GpsInitData& init,
                SensorStartup& startup) {
  if (!localeIsUtf8()) setenv("LC_ALL", "C.UTF-8", 1);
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
