// Decodes a recorded byte stream of the sensor's line through the library,
// exactly as the tick work feeds received bytes, and prints a report for
// each packet as it is delivered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Opens the library, feeds `size` bytes to gps_receive_byte and prints to
// `out`: for each complete packet of a kind with a report (position,
// velocity, satellite selection, receiver health) that report; at the end
// "packets: N" and one line "0xID: count" per packet id seen. Returns the
// library's packet count.
uint32_t dump_capture(const uint8_t* data, std::size_t size, std::FILE* out);
