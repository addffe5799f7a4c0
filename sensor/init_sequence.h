// The sensor initialization sequence run by gps_init_sensor.
#pragma once

#include <cstdint>

#include "drivers/comm.h"

struct GpsInitData;
struct GpsTimeRecord;

// Brings the sensor into the program's I/O options and hands it the stored
// data of `init` (pages while its almanac is incomplete, then the last
// position unless it already computes fixes) and the time of week and week
// of `time`; either may be null. Each waiting step waits `timeout_ticks`.
// Returns GPS_OK, or the first failing step's status (GPS_ERR_TIMEOUT,
// GPS_ERR_BUFFER_FULL, GPS_ERR_INVALID_ITEM for a stored page the builder
// refuses, a decoder's error); nothing later is sent. Of `init` only the
// operation byte of each page it loads changes (to 2); `time` is not changed.
GpsStatus gps_init_sequence(GpsInitData* init, const GpsTimeRecord* time, int16_t timeout_ticks);
