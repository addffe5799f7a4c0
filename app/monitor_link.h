// The application's calls into the monitor window, in one place. Each does
// nothing when there is no window (it could not be made).
#pragma once

#include <cstdint>

#include "app/app_services.h"

TMonitorWindow* monitorCreateWindow(finalcut::FWidget* desktop, AppServices& app);
void monitorSetLocalOffset(TMonitorWindow* w, int16_t minutes);
// processNotifications, then drawValues.
void monitorEveryCall(TMonitorWindow* w);
// True also without a window, so no cycle is ever started for it.
bool monitorSatelliteCycleIdle(TMonitorWindow* w);
void monitorStartSatelliteCycle(TMonitorWindow* w);
void monitorSatelliteTimeout(TMonitorWindow* w, int16_t periods);
void monitorStartAlmanacLoad(TMonitorWindow* w);
void monitorAbortAlmanacLoad(TMonitorWindow* w);
