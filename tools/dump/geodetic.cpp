#include "tools/dump/geodetic.h"

#include <cmath>
#include <numbers>

namespace {
constexpr double kA = 6378137.0;                 // semi-major axis, metres
constexpr double kF = 1.0 / 298.257223563;       // flattening
constexpr double kE2 = kF * (2.0 - kF);          // first eccentricity squared
// Exact, so that the date line comes out as 180 and is taken as -180.
constexpr double kDegPerRad = 180.0 / std::numbers::pi;
}  // namespace

bool dump_xyz_to_geodetic(double x, double y, double z, Geodetic* out) {
  *out = Geodetic{};
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return false;
  const double p = std::hypot(x, y);
  if (std::hypot(p, z) < 1000.0) return false;
  // Fixed-point iteration on the latitude; converges to far below a
  // millimetre in a few rounds anywhere near the earth's surface.
  double lat = std::atan2(z, p * (1.0 - kE2));
  double h = 0.0;
  for (int i = 0; i < 10; ++i) {
    const double s = std::sin(lat);
    const double n = kA / std::sqrt(1.0 - kE2 * s * s);
    h = p > 1e-9 ? p / std::cos(lat) - n : std::fabs(z) - n * (1.0 - kE2);
    lat = std::atan2(z, p * (1.0 - kE2 * n / (n + h)));
  }
  double lon = std::atan2(y, x) * kDegPerRad;
  if (lon >= 180.0) lon -= 360.0;
  out->latitude = lat * kDegPerRad;
  out->longitude = lon;
  out->height = h;
  return true;
}
