#include "sim/wander.h"

#include <cmath>

#include "sim/sky.h"

namespace fd::sim {
namespace {

// Each axis is a sum of three slow waves with periods between 200 and
// 1200 s: smooth like a receiver's filtered solution, and bounded.
constexpr int kWaves = 3;
constexpr double kWeights[kWaves] = {0.5, 0.3, 0.2};
constexpr double kShortestPeriod = 200.0, kPeriodSpread = 1000.0;
// Fix-to-fix noise, a fraction of the amplitude (2 cm at the default 2 m).
constexpr double kFixNoise = 0.01, kRateNoise = 0.005;
// Noise keys of this model, apart from those of the sky and the faults.
constexpr uint32_t kWaveKey = 0x5700, kFixKey = 61, kRateKey = 64;

struct Axis {
  double offset = 0, rate = 0;
};

Axis wave_sum(uint32_t seed, int axis, double t) {
  Axis a;
  for (int j = 0; j < kWaves; ++j) {
    uint32_t key = kWaveKey + static_cast<uint32_t>(axis * kWaves + j);
    double period = kShortestPeriod + kPeriodSpread * (0.5 + 0.5 * noise(seed, key, 1));
    double phase = kPi * noise(seed, key, 2);
    double w = 2 * kPi / period;
    a.offset += kWeights[j] * std::sin(w * t + phase);
    a.rate += kWeights[j] * w * std::cos(w * t + phase);
  }
  return a;
}

}  // namespace

FixError fix_error(uint32_t seed, double amplitude_m, double t_s) {
  auto second = static_cast<uint32_t>(std::floor(t_s));
  double scale[3] = {amplitude_m, amplitude_m, 1.5 * amplitude_m};
  double offset[3], rate[3];
  for (int k = 0; k < 3; ++k) {
    Axis a = wave_sum(seed, k, t_s);
    uint32_t axis = static_cast<uint32_t>(k);
    offset[k] = scale[k] * (a.offset + kFixNoise * noise(seed, second, kFixKey + axis));
    rate[k] = scale[k] * (a.rate + kRateNoise * noise(seed, second, kRateKey + axis));
  }
  return {offset[0], offset[1], offset[2], rate[0], rate[1], rate[2]};
}

}  // namespace fd::sim
