#include "tests/comm/standin_receiver.h"

#include "drivers/comm.h"

namespace standin {

Receiver& receiver() {
  static Receiver r;
  return r;
}

void reset() { receiver() = Receiver{}; }

}  // namespace standin

int16_t gps_receive_byte(uint8_t byte) {
  standin::Receiver& r = standin::receiver();
  r.offered += char(byte);
  if (r.refusals > 0 && char(byte) == r.refuse_byte) {
    --r.refusals;
    return 1;
  }
  r.taken += char(byte);
  if (byte == 'R' && r.release_on_r) gps_wait_release(r.release_on_r);
  if (r.on_byte) r.on_byte(byte);
  return 0;
}
