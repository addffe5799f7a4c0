// The windowed mode, as main runs it.
#pragma once

#include "app/startup.h"
#include "sensor/init_data.h"

// Runs the windowed application. Its start starts the sensor through
// `startup.startSensor()` (console quiet: options.windowed is true) and hands
// `init` to the monitor; main runs `startup.stopSensor()` after it returns.
// Returns the exit code: 0, or 1 when the start-up failed.
//
// Until the windowed application exists, app/windowed_stub.cpp defines this;
// whoever implements it removes that file.
int runWindowed(int argc, char** argv, const StartupOptions& options, GpsInitData& init,
                SensorStartup& startup);
