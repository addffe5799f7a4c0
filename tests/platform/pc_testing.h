// Helpers for tests that drive the emulated PC by hand.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/pc/line.h"
#include "platform/pc/pc.h"

namespace pctest {

// 8259 in-service register (OCW3 read).
inline uint8_t in_service() {
  outportb(0x20, 0x0B);
  const uint8_t v = inportb(0x20);
  outportb(0x20, 0x0A);
  return v;
}

// Divisor latch of the UART at `base`, read the way a driver would.
inline uint16_t divisor(uint16_t base) {
  const uint8_t lcr = inportb(base + 3);
  outportb(base + 3, uint8_t(lcr | 0x80));
  const uint16_t d = uint16_t(inportb(base + 1) << 8 | inportb(base));
  outportb(base + 3, lcr);
  return d;
}

// Everything the program sent on a memory line so far.
inline std::string drain(PcMemLine* line) {
  std::string out;
  uint8_t buf[256];
  while (size_t n = line->read(buf, sizeof buf)) out.append(reinterpret_cast<char*>(buf), n);
  return out;
}

inline size_t send(PcMemLine* line, const std::string& bytes) {
  return line->write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The master end of a new pseudo-terminal whose slave may be opened; -1
// (and a test failure) when none could be made. The caller closes it.
inline int pty_master() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) return master;
  ADD_FAILURE() << "no pseudo-terminal";
  if (master >= 0) close(master);
  return -1;
}

// A freshly reset machine before and after each test.
class PcTest : public ::testing::Test {
 protected:
  void SetUp() override { pc_reset(); }
  void TearDown() override { pc_reset(); }
};

}  // namespace pctest
