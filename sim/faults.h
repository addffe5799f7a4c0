// Faults on demand, reproducible from a seed: every random choice comes from
// one generator drawn in the order packets go out, so the same seed and the
// same exchange give the same faults.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sim/wire.h"

namespace fd::sim {

struct FaultConfig {
  uint32_t seed = 1;
  // Probabilities 0..1: per packet for noise, truncated, overlong and wrong
  // length; per byte for dropped and doubled bytes.
  double noise = 0, drop = 0, doubled = 0, truncate = 0, overlong = 0, wrong_length = 0;
  std::set<uint8_t> no_answer;             // request ids that get no answer
  std::map<uint8_t, int64_t> late_answer;  // request id -> extra delay, ms
  std::vector<std::pair<int64_t, int64_t>> silence;  // [from, to) in ms: sends nothing, ignores input
  std::optional<int64_t> hangup_ms;        // the line goes away at this time
};

class FaultInjector {
 public:
  explicit FaultInjector(const FaultConfig& c) : c_(c), rng_(c.seed) {}
  // The bytes that go on the line for one packet; `note` names what was done.
  Bytes apply(const Packet& p, std::string& note);
  // Whether apply() can change a packet at all (else it only frames it).
  bool mangles() const {
    return c_.noise > 0 || c_.drop > 0 || c_.doubled > 0 || c_.truncate > 0 || c_.overlong > 0 ||
           c_.wrong_length > 0;
  }
  bool silent_at(int64_t ms) const;

 private:
  bool chance(double p);
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
  const FaultConfig& c_;
  std::mt19937 rng_;
};

}  // namespace fd::sim
