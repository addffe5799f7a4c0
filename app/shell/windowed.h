// The windowed mode, as main runs it.
#pragma once

#include "app/share/share.h"
#include "app/startup/startup.h"
#include "sensor/init_data.h"

// Runs the windowed application. Its start starts the sensor through
// `startup.startSensor()` (console quiet: options.windowed is true) and hands
// `init` to the monitor; main runs `startup.stopSensor()` after it returns.
// Returns the exit code: 0 (also when a stop signal ended the run, at any
// point), or 1 when the start-up failed. After the screen is restored, a
// device that could not be opened is named on stderr ("path: reason").
// `share` is fed and served by the application's loop.
int runWindowed(int argc, char** argv, const StartupOptions& options, GpsInitData& init,
                SensorStartup& startup, SensorShare& share);
