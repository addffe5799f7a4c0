// The line the builder tests read. Two backends: the core tests' in-process
// comm link (fake_line.cpp), and the real comm layer and UART over an
// in-memory line (mem_line.cpp); the same builder tests run over both.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/sensor_frames.h"

// Before each test: an open line with nothing sent.
void line_reset();
// Everything sent since the last reset / call, oldest first.
std::vector<uint8_t> line_sent();
// Lets the link accept only `bytes` more before it refuses; false when this
// backend cannot do that.
bool line_room(int bytes);
// The frame of packet `id` with `data` as it goes on the line.
using fdtest::frame;
