// The master 8259 interrupt controller: edge-triggered requests, mask
// register, in-service register with fixed priority (IRQ 0 highest), so a
// second interrupt on a line, or one of lower priority, waits for the EOI.
#include <cstdint>

#include "platform/pc/pc_hw.h"

namespace pcx {
namespace {

constexpr uint8_t kStartMask = 0xB8;  // IRQ 3, 4, 5, 7 masked after boot

struct Pic {
  uint8_t imr = kStartMask;
  uint8_t isr = 0;
  uint8_t irr = 0;
  uint8_t level = 0;    // input lines as last seen
  bool read_isr = false;  // OCW3 selection for reads of port 0x20
};
Pic pic;

}  // namespace

void pic_reset() { pic = Pic{}; }

void pic_line(int irq, bool level) {
  const uint8_t bit = uint8_t(1u << irq);
  if (level && !(pic.level & bit)) pic.irr |= bit;
  pic.level = level ? (pic.level | bit) : (pic.level & ~bit);
}

void pic_request(int irq) { pic.irr |= uint8_t(1u << irq); }

uint8_t pic_read(uint16_t port) {
  if (port == 0x21) return pic.imr;
  return pic.read_isr ? pic.isr : pic.irr;
}

void pic_write(uint16_t port, uint8_t value) {
  if (port == 0x21) {
    pic.imr = value;
    return;
  }
  if (value == 0x20) {  // non-specific EOI: the highest-priority in service
    pic.isr &= uint8_t(pic.isr - 1);
  } else if ((value & 0xF8) == 0x60) {  // specific EOI
    pic.isr &= uint8_t(~(1u << (value & 7)));
  } else if (value == 0x0A || value == 0x0B) {  // OCW3: read IRR / ISR
    pic.read_isr = value == 0x0B;
  }
}

int pic_pick() {
  const uint8_t req = pic.irr & uint8_t(~pic.imr);
  for (int irq = 0; irq < 8; ++irq) {
    const uint8_t bit = uint8_t(1u << irq);
    if (pic.isr & bit) return -1;  // this and everything below it wait
    if (req & bit) return irq;
  }
  return -1;
}

bool pic_ack(int irq) {
  if (pic_pick() != irq) return false;
  const uint8_t bit = uint8_t(1u << irq);
  pic.isr |= bit;
  pic.irr &= uint8_t(~bit);
  return true;
}

}  // namespace pcx
