/*
 * Backs the codec tests' line with fake_comm, whose send room can be limited.
 */
#include "codec_line.h"
#include "tests/sensor_core/fake_comm.h"

void line_reset() { fake_comm::reset(); }
std::vector<uint8_t> line_sent() { return fake_comm::take_sent(); }
bool line_room(int bytes) {
  fake_comm::set_send_room(bytes);
  return true;
}
