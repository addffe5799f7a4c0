// fixdesk / fixdesk6: the program entry.
#include <clocale>
#include <csignal>
#include <cstdio>

#include "app/share/share.h"
#include "app/shell/windowed.h"
#include "app/startup/startup.h"
#include "app/startup/stop_signals.h"
#include "app/startup/usage.h"
#include "app/base/loop_wait.h"
#include "platform/pc/line_relay.h"
#include "platform/pc/pc.h"
#include "sensor/init_data.h"

namespace {

// A stop asked for by the user or the system (SIGINT, SIGTERM, SIGHUP) ends
// the run as Alt-X does: the start-up is cut short, the windowed loop ends,
// and the shutdown sequence still runs, so no initialization data is lost.
void requestStop(void* startup) {
  static_cast<SensorStartup*>(startup)->requestStop();
  appWake();  // the windowed loop, once it runs, looks at the request
}

}  // namespace

int main(int argc, char** argv) {
  // The character set of the user's locale decides how texts reach the
  // terminal. A statically linked C library looks locales up (also for
  // newlocale) only once setlocale has been called with the environment's.
  std::setlocale(LC_CTYPE, "");
  StartupOptions options;
  const int parsed = parseCommandLine(argc, argv, &options);
  if (parsed == kCommandLineHelp || parsed == kCommandLineVersion) {
    (parsed == kCommandLineHelp ? printFullHelp : printVersion)(stdout);
    return kExitOk;
  }
  if (parsed != 0) return parsed;
  if (!options.relayAddress.empty()) {
    char why[256];
    // A malformed value is bad usage; a port that cannot be had, no start.
    if (const int16_t e = pc_relay_open(options.relayAddress.c_str(), why, sizeof why); e != 0) {
      std::fprintf(stderr, "Error: --relay cannot listen on %s\n", why);
      return e == PC_RELAY_BAD_ADDRESS ? kExitUsage : kExitNoStart;
    }
  }
  // Under a file size limit a write past it then fails with EFBIG, which
  // the log and the file writers handle (cut back, told), instead of the
  // signal ending the run without the shutdown.
  std::signal(SIGXFSZ, SIG_IGN);
  // A pipe or FIFO whose reader has gone (the report piped into head, a
  // recording's reader) fails its writes with EPIPE, which their writers
  // handle, instead of ending the run without the shutdown.
  std::signal(SIGPIPE, SIG_IGN);
  // The line's name as clients see it.
  const std::string device =
      options.commDevice[0] != '\0' ? options.commDevice : "COM" + std::to_string(sensorComPort(options.commPort));
  // A driven start sets the sensor to stamp its fixes in UTC.
  SensorShare share(options.serveAddress, device, options.shmUnit, !options.listenOnly);
  if (!share.open(stderr)) return kExitNoStart;
  GpsInitData init_data{};
  SensorStartup startup(options, init_data);
  // A track that cannot be written is known before the sensor is touched.
  if (!options.gpxPath.empty()) {
    const std::string why = startup.track().open(options.gpxPath);
    if (!why.empty()) {
      std::fprintf(stderr, "Error: GPX track %s\n", why.c_str());
      return kExitNoStart;
    }
  }
  // Before any other thread starts, so that none of them takes the signals
  // (every wait of this thread does); made after what it stops, so it ends
  // first.
  const StopSignals stop_signals(requestStop, &startup);
  pc_timer_start();
  int code = kExitOk;
  if (options.windowed) {
    code = runWindowed(argc, argv, options, init_data, startup, share);
  } else {
    // Listen-only text mode reports positions until a stop. A start-up that
    // failed, unless a stop cut it short, ends the run with its own code.
    const int16_t started = startup.startSensor();
    if (started == 0 && options.listenOnly) runListenReport(startup, options, stdout, share.hook());
    if (started != 0 && !startup.stopRequest().load()) code = kExitNoStart;
  }
  startup.stopSensor();
  // The screen is restored: what became of the files stays readable.
  if (options.windowed) std::fputs(startup.fileNotes().c_str(), stderr);
  pc_timer_stop();
  return code;
}
