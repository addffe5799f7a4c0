// gps_init_sensor lives apart so that programs without the initialization
// sequence link the rest of the library.
#include "sensor/core.h"
#include "sensor/init_sequence.h"
#include "sensor/library.h"

GpsStatus gps_init_sensor(GpsInitData* init, const GpsTimeRecord* time, int16_t timeout_ticks) {
  if (gps_comm_unavailable()) return GPS_ERR_NOT_AVAILABLE;
  if (!gps_is_awake()) return GPS_ERR_ASLEEP;
  return gps_init_sequence(init, time, timeout_ticks);
}
