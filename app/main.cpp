// fixdesk / fixdesk6: the program entry.
#include "app/startup.h"
#include "app/stop_signals.h"
#include "app/usage.h"
#include "app/wake.h"
#include "app/windowed.h"
#include "platform/pc.h"
#include "sensor/init_data.h"

namespace {

StartupOptions options;
GpsInitData init_data;
// Static, so the stop-signal thread never sees it gone, not even while the
// process ends.
SensorStartup startup(options, init_data);

// A stop asked for by the user or the system (SIGINT, SIGTERM, SIGHUP) ends
// the run as Alt-X does: the start-up is cut short, the windowed loop ends,
// and the shutdown sequence still runs, so no initialization data is lost.
void requestStop(int) {
  startup.stopRequest().store(true);
  appWakeUrgent();  // the windowed loop, once it runs, looks at the request
}

}  // namespace

int main(int argc, char** argv) {
  const int parsed = parseCommandLine(argc, argv, &options);
  if (parsed == kCommandLineHelp || parsed == kCommandLineVersion) {
    (parsed == kCommandLineHelp ? printFullHelp : printVersion)(stdout);
    return kExitOk;
  }
  if (parsed != 0) return kExitUsage;
  // Before any other thread starts, so that none of them takes the signals.
  stopSignalsStart(requestStop);
  pc_timer_start();
  int code = kExitOk;
  if (options.windowed) {
    code = runWindowed(argc, argv, options, init_data, startup);
  } else {
    startup.startSensor();
  }
  startup.stopSensor();
  // The screen is restored: what became of the files stays readable.
  if (options.windowed) std::fputs(startup.fileNotes().c_str(), stderr);
  pc_timer_stop();
  return code;
}
