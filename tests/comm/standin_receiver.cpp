/*
 * Logs each offered byte in one shared record before deciding on it, so refused bytes show too; an
 * accepted 'R' releases the waiting flag before the per-byte hook runs.
 */
#include "tests/comm/standin_receiver.h"

#include "drivers/comm.h"

namespace standin {

Receiver& receiver() {
  static Receiver r;
  return r;
}

void reset() { receiver() = Receiver{}; }

GpsStatus receive(uint8_t byte, void* context) {
  Receiver& r = *static_cast<Receiver*>(context);
  r.offered += char(byte);
  if (r.refusals > 0 && char(byte) == r.refuse_byte) {
    --r.refusals;
    return GPS_ERR_BUSY;
  }
  r.taken += char(byte);
  if (byte == 'R' && r.release_on_r) gps_wait_release(r.release_on_r);
  if (r.on_byte) r.on_byte(byte);
  return GPS_OK;
}

}  // namespace standin
