/*
 * Turns one packet into the bytes for the line, damaging it by chance on the way. Length faults
 * act before framing, so the frame stays well formed around wrong data; truncation, dropped and
 * doubled bytes, and noise then act on the framed bytes. The order of the steps fixes the order of
 * random draws, so moving one changes what a seed produces.
 */
#include "sim/faults.h"

namespace fd::sim {

bool FaultInjector::chance(double p) {
  // Returns before drawing, so a fault that is switched off does not shift the random sequence of
  // the others.
  if (p <= 0) return false;
  // Plain division instead of a standard distribution: the draw must be the
  // same with every standard library.
  return static_cast<double>(rng_()) / 4294967296.0 < p;
}

bool FaultInjector::silent_at(int64_t ms) const {
  // Windows are half-open: one from 2000 to 3000 covers 2000 but not 3000.
  for (const auto& [from, to] : c_.silence)
    if (ms >= from && ms < to) return true;
  return false;
}

Bytes FaultInjector::apply(const Packet& p, std::string& note) {
  Bytes data = p.data;
  if (chance(c_.wrong_length)) {
    if (!data.empty() && below(2) == 0) {
      data.pop_back();
      note += " fault:short-by-one";
    } else {
      data.push_back(static_cast<uint8_t>(below(256)));
      note += " fault:long-by-one";
    }
  }
  if (chance(c_.overlong)) {
    // Longer than any receiver keeps; DLE-free so the frame still ends where it should.
    for (int i = 0; i < 300; ++i) data.push_back(static_cast<uint8_t>(0x20 + below(0x60)));
    note += " fault:overlong";
  }
  Bytes line = frame_packet(p.id, data);
  if (chance(c_.truncate)) {
    // Keeps between 2 and size - 2 bytes, so the last two are lost at least: a 10-byte frame
    // shrinks to 2..8.
    line.resize(2 + below(static_cast<uint32_t>(line.size() - 3)));
    note += " fault:truncated";
  }
  if (c_.drop > 0 || c_.doubled > 0) {
    Bytes out;
    int dropped = 0, doubled = 0;
    for (uint8_t b : line) {
      // A dropped byte skips the doubling draw.
      if (chance(c_.drop)) { ++dropped; continue; }
      out.push_back(b);
      if (chance(c_.doubled)) { out.push_back(b); ++doubled; }
    }
    if (dropped) note += " fault:dropped=" + std::to_string(dropped);
    if (doubled) note += " fault:doubled=" + std::to_string(doubled);
    line = std::move(out);
  }
  if (chance(c_.noise)) {
    uint32_t n = 1 + below(8);
    Bytes noisy;
    for (uint32_t i = 0; i < n; ++i) noisy.push_back(static_cast<uint8_t>(below(256)));
    line.insert(line.begin(), noisy.begin(), noisy.end());
    note += " fault:noise=" + std::to_string(n);
  }
  return line;
}

}  // namespace fd::sim
