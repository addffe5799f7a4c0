// Stand-in for the library core's receive state machine: records what it
// is offered and refuses bytes on request.
#pragma once

#include <cstdint>
#include <string>

#include "drivers/comm.h"

namespace standin {

struct Receiver {
  std::string offered;     // every offer, in order
  std::string taken;       // offers that were accepted
  int refusals = 0;        // refuse this many offers of `refuse_byte`
  char refuse_byte = 0;
  uint32_t* release_on_r = nullptr;  // 'R' releases this waiting flag
  void (*on_byte)(uint8_t) = nullptr;
};

// The one receiver the tests hand to receive(); reset by reset().
Receiver& receiver();
void reset();
// The receiver the tests open the comm link with; its context is the
// Receiver it feeds (the one above).
GpsStatus receive(uint8_t byte, void* context);

}  // namespace standin
