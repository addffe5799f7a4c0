/*
 * Logs each byte as offered, then refuses it with 1 or takes it with 0.
 */
#include "tests/comm/standin_receiver.h"

#include "drivers/comm.h"

namespace standin {

Receiver& receiver() {
  static Receiver r;
  return r;
}

void reset() { receiver() = Receiver{}; }

int16_t receive(uint8_t byte) {
  Receiver& r = receiver();
  r.offered += char(byte);
  // With refusals at 2, two matching offers fail and the third is taken.
  if (r.refusals > 0 && char(byte) == r.refuse_byte) {
    --r.refusals;
    return 1;
  }
  r.taken += char(byte);
  if (byte == 'R' && r.release_on_r) gps_wait_release(r.release_on_r);
  if (r.on_byte) r.on_byte(byte);
  return 0;
}

}  // namespace standin
