// The line the builder tests read: the bytes the library sent, and a limit
// on how many more it may send before the link refuses.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/sensor_core/fake_comm.h"

inline void line_reset() { fake_comm::reset(); }
inline std::vector<uint8_t> line_sent() { return fake_comm::take_sent(); }
inline void line_room(int bytes) { fake_comm::set_send_room(bytes); }
