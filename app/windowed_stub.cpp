// Stands in for the windowed application until it exists.
#include "app/windowed.h"
#include "platform/console.h"

int runWindowed(int, char**, const StartupOptions&, GpsInitData&, SensorStartup&) {
  pc_printf("The windowed interface is not part of this build yet.\n"
            "Run with -t for text mode: it initializes the GPS sensor and refreshes the\n"
            "initialization data file.\n");
  return kExitUsage;
}
