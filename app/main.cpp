// fixdesk / fixdesk6: the program entry.
#include <csignal>

#include "app/startup.h"
#include "app/windowed.h"
#include "platform/pc.h"
#include "sensor/init_data.h"

namespace {

StartupOptions options;
GpsInitData init_data;
SensorStartup* running = nullptr;

// A stop asked for by the user or the system ends the start-up early; the
// shutdown sequence still runs, so no initialization data is lost.
void requestStop(int) {
  if (running != nullptr) running->stopRequest().store(true);
}

void catchStopSignals() {
  struct sigaction action{};
  action.sa_handler = requestStop;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (parseCommandLine(argc, argv, &options) != 0) return kExitUsage;
  SensorStartup startup(options, init_data);
  pc_timer_start();
  int code = kExitOk;
  if (options.windowed) {
    code = runWindowed(argc, argv, options, init_data, startup);
    startup.stopSensor();
  } else {
    running = &startup;
    catchStopSignals();
    startup.startSensor();
    startup.stopSensor();
  }
  pc_timer_stop();
  return code;
}
