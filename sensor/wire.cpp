// Packet sender and byte-order conversions.
#include "sensor/wire.h"

#include <cstring>

#include "drivers/comm.h"
#include "sensor/library.h"

std::atomic<uint8_t> gps_host_big_endian{0};

namespace {
bool big_endian() { return gps_host_big_endian.load(std::memory_order_relaxed) != 0; }

template <int N>
void order_bytes(void* dst, const void* src) {
  // The whole source is copied first, so writing the reversed bytes cannot overwrite ones still to
  // be read when dst is src.
  uint8_t tmp[N];
  std::memcpy(tmp, src, N);
  auto* out = static_cast<uint8_t*>(dst);
  for (int i = 0; i < N; ++i) out[i] = big_endian() ? tmp[i] : tmp[N - 1 - i];
}
}  // namespace

GpsStatus gps_send_packet(uint8_t id, const void* data, int16_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  gps_send_begin();  // the frame leaves in one write
  GpsStatus status = gps_send_byte(GPS_DLE);
  if (status == 0) status = gps_send_byte(id);
  for (int16_t i = 0; status == 0 && i < length; ++i) {
    // A data byte 0x10 goes out as 0x10 0x10, so that it cannot be taken for the DLE that starts
    // the closing DLE, ETX pair.
    if (bytes[i] == GPS_DLE) status = gps_send_byte(GPS_DLE);
    if (status == 0) status = gps_send_byte(bytes[i]);
  }
  if (status == 0) status = gps_send_byte(GPS_DLE);
  if (status == 0) status = gps_send_byte(GPS_ETX);
  // Reached after a refused byte too, so each gps_send_begin has its end.
  gps_send_end();
  return status;
}

uint16_t gps_order16(uint16_t value) {
  if (big_endian()) return value;
  // 0x1234 gives 0x12 | 0x123400, and the cast keeps the low 16 bits, 0x3412.
  return static_cast<uint16_t>((value >> 8) | (value << 8));
}

uint32_t gps_order32(uint32_t value) {
  if (big_endian()) return value;
  return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) | (value << 24);
}

void gps_order4(void* dst, const void* src) { order_bytes<4>(dst, src); }
void gps_order8(void* dst, const void* src) { order_bytes<8>(dst, src); }

void gps_copy_bytes(void* dst, const void* src, int16_t count) {
  // Without the check a negative count would become a huge size_t.
  if (count > 0) std::memmove(dst, src, static_cast<size_t>(count));
}
