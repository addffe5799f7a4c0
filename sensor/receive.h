// Receive side behind gps_receive_byte: translation and routing.
#pragma once

#include <cstdint>

#include "drivers/comm.h"

// Converter of a translation entry: rebuilds the received data into `out`
// (the 256-byte translation buffer) and reports the length to route with.
using GpsTranslateFn = GpsStatus (*)(uint8_t* out, const uint8_t* in, int16_t in_length,
                                     int16_t* out_length);

struct PacketTranslation {
  uint8_t received_id;  // 0 ends the table
  uint8_t route_as;
  GpsTranslateFn convert;
};

inline constexpr int16_t GPS_RECEIVE_BUFFER = 260;
inline constexpr int16_t GPS_TRANSLATION_BUFFER = 256;

// Clears the frame state and the packet counters (gps_open).
void gps_receive_reset();
// Once per complete frame: translation table, then routing.
void gps_packet_received(uint8_t id, const uint8_t* data, int16_t length);
// Offers the packet to every row that answers it.
void gps_route_packet(uint8_t id, const uint8_t* data, int16_t length);
