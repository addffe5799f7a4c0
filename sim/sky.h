// The simulated sky: 32 SVs on circular orbits in six planes, seen from a
// receiver at a given place, and the fix geometry that follows from it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace fd::sim {

inline constexpr int kSvCount = 32;
inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kDeg = kPi / 180.0;
inline constexpr int64_t kWeekSeconds = 604800;
// Almanac reference time inside the almanac week, a multiple of 4096 s.
inline constexpr int kToaUnits = 78;
inline constexpr double kToa = kToaUnits * 4096.0;

struct Geodetic {
  double lat = 0;  // radians
  double lon = 0;  // radians
  double alt = 0;  // metres
};

// Circular orbit of one SV, referred to the almanac epoch.
struct Orbit {
  double raan0;        // right ascension of the ascending node at week start
  double inclination;  // radians
  double m0;           // argument of latitude at the reference time
  double axis;         // semi-major axis, metres
  double raan_rate;    // radians per second
};

struct SvView {
  int sv = 0;
  double elevation = 0;  // radians
  double azimuth = 0;    // radians, 0..2 pi from north
  float level = 0;       // signal level
};

struct Dops {
  float pdop = 0, hdop = 0, vdop = 0, tdop = 0;
};

class Sky {
 public:
  static constexpr double kMaskElevation = 5.0 * kDeg;
  static constexpr int kChannels = 12;

  explicit Sky(uint32_t seed);

  const Orbit& orbit(int sv) const { return orbits_[sv - 1]; }
  // ECEF position of an SV at a GPS time (seconds since the GPS epoch),
  // with `week_start` the start of the almanac week in the same scale.
  std::array<double, 3> sv_ecef(int sv, double gps_t, double week_start) const;
  // SVs above the mask, highest first, at most kChannels of them.
  std::vector<SvView> in_view(const Geodetic& rx, double gps_t, double week_start) const;
  // The SVs a fix uses: the strongest of `view`, at most max_used.
  static std::vector<SvView> select(std::vector<SvView> view, int max_used);
  static Dops dops(const std::vector<SvView>& used);

 private:
  // What sv_ecef() needs of an orbit that never changes: worked out once,
  // by the same expressions, so positions come out bit for bit the same.
  struct Motion {
    double mean_motion;  // radians per second
    double cos_i, sin_i;
  };
  std::array<Orbit, kSvCount> orbits_{};
  std::array<Motion, kSvCount> motion_{};
  uint32_t seed_;
};

std::array<double, 3> to_ecef(const Geodetic& g);
// Deterministic noise in [-1, 1] from a seed and two keys.
double noise(uint32_t seed, uint32_t a, uint32_t b);

}  // namespace fd::sim
