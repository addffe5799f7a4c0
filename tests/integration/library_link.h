// The sensor library brought up on COM2 wired to a device path, the way the
// program does it: the timer tick hooked into interrupt 8 and the real
// 18.2 Hz timer thread running the tick work.
#pragma once

#include <chrono>
#include <cstdint>

#include "sensor/library.h"

namespace integration {

inline constexpr int16_t kComPort = 2;
inline constexpr int16_t kQueryTicks = 36;  // about 2 s
inline constexpr auto kDataDeadline = std::chrono::seconds(5);

// Returns 0, or the status of the step that failed (the library is then
// left asleep and closed again).
int16_t library_up(const char* device);
// Unhooks the tick, stops the timer, puts the sensor to sleep, closes the
// port and resets the emulated PC. Returns gps_comm_close's status.
int16_t library_down();

// The interrupt 8 handler: the previous handler, interrupts on, tick work.
void tick_handler();

// A blocking query of `item` with this block and result buffer.
int16_t query(int16_t item, void* params, void* result, int16_t ticks = kQueryTicks);

// The latest copy of `item` into `result`, waiting (idling the processor)
// until one arrives or the deadline passes; returns the last status.
int16_t latest_copy(int16_t item, void* result);

}  // namespace integration
