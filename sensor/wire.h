// Wire format helpers shared by the builders, decoders and the core: the
// packet sender, the byte-order conversions and the plain byte copy.
#pragma once

#include <atomic>
#include <cstdint>

#include "drivers/comm.h"

inline constexpr uint8_t GPS_DLE = 0x10;
inline constexpr uint8_t GPS_ETX = 0x03;

// 1 when the host stores the high byte of a 16-bit value first; probed by
// gps_build_item_table (gps_open). Every conversion below copies straight
// when it is set and reverses bytes when not.
extern std::atomic<uint8_t> gps_host_big_endian;

// Sends DLE, id, data (each 0x10 doubled), DLE, ETX through gps_send_byte.
// `data` is read only and must already be in wire order; it may be null when
// `length` is 0. Returns GPS_OK. Errors: GPS_ERR_BUFFER_FULL at the first refused byte
// (nothing more of the frame is sent).
GpsStatus gps_send_packet(uint8_t id, const void* data, int16_t length);

// Byte order, wire <-> host; each is its own inverse.
uint16_t gps_order16(uint16_t value);
uint32_t gps_order32(uint32_t value);
// 4 / 8 bytes from src to dst, reversed on a little-endian host; in place
// (dst == src) is safe.
void gps_order4(void* dst, const void* src);
void gps_order8(void* dst, const void* src);

// Plain byte copy; a count of 0 or less copies nothing.
void gps_copy_bytes(void* dst, const void* src, int16_t count);
