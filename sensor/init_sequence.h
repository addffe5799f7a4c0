// The sensor initialization sequence run by gps_init_sensor.
#pragma once

#include <cstdint>

struct GpsInitData;
struct GpsTimeRecord;

int16_t gps_init_sequence(GpsInitData* init, const GpsTimeRecord* time, int16_t timeout_ticks);
