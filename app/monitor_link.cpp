/*
 * Plain functions that hand calls on to the monitor window, so callers need only a TMonitorWindow
 * pointer. The pointer comes from monitorCreateWindow, which makes and shows the window; the other
 * functions take it back and test it for null before using it.
 */
#include "app/monitor_link.h"

#include "app/monitor_window.h"

TMonitorWindow* monitorCreateWindow(finalcut::FWidget* desktop, AppServices& app) {
  auto* w = new TMonitorWindow{desktop, app};
  w->show();
  return w;
}
void monitorSetLocalOffset(TMonitorWindow* w, int16_t minutes) {
  if (w) w->setLocalOffset(minutes);
}
void monitorEveryCall(TMonitorWindow* w) {
  if (!w) return;
  w->processNotifications();
  w->drawValues();
}
bool monitorSatelliteCycleIdle(TMonitorWindow* w) { return !w || w->satelliteCycleIdle(); }
void monitorStartSatelliteCycle(TMonitorWindow* w) {
  if (w) w->startSatelliteCycle();
}
void monitorSatelliteTimeout(TMonitorWindow* w, int16_t periods) {
  if (w) w->satelliteTimeout(periods);
}
void monitorStartAlmanacLoad(TMonitorWindow* w) {
  if (w) w->startAlmanacLoad();
}
void monitorAbortAlmanacLoad(TMonitorWindow* w) {
  if (w) w->abortAlmanacLoad();
}

