/*
 * Builds a set of orbits from the seed, then works out what can be seen at a given place and time.
 * in_view() places each SV with sv_ecef(), turns the line of sight into elevation and azimuth and
 * adds a signal level; select() narrows such a list to the SVs a fix uses, and dops() rates their
 * geometry. Nothing changes after construction, so the same seed, place and times give the same
 * result.
 */
#include "sim/sky.h"

#include <algorithm>
#include <cmath>

namespace fd::sim {
namespace {

constexpr double kMu = 3.986005e14;
constexpr double kEarthRate = 7.2921151467e-5;
constexpr double kWgsA = 6378137.0;
constexpr double kWgsE2 = 6.69437999014e-3;

// Solves a x = b for a 4x4 system by Gauss-Jordan; false when singular.
bool invert4(std::array<std::array<double, 4>, 4> a, std::array<std::array<double, 4>, 4>& inv) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) inv[i][j] = (i == j);
  for (int c = 0; c < 4; ++c) {
    int p = c;
    // Takes the largest remaining pivot in the column, so a zero on the diagonal of a solvable
    // matrix does no harm. Each row operation is repeated on inv, turning it from the identity
    // into the inverse.
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
    if (std::fabs(a[p][c]) < 1e-12) return false;
    std::swap(a[p], a[c]);
    std::swap(inv[p], inv[c]);
    double d = a[c][c];
    for (int j = 0; j < 4; ++j) { a[c][j] /= d; inv[c][j] /= d; }
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      double f = a[r][c];
      for (int j = 0; j < 4; ++j) { a[r][j] -= f * a[c][j]; inv[r][j] -= f * inv[c][j]; }
    }
  }
  return true;
}

}  // namespace

double noise(uint32_t seed, uint32_t a, uint32_t b) {
  uint64_t x = (uint64_t{seed} << 32) ^ (uint64_t{a} * 0x9E3779B97F4A7C15ull) ^ (uint64_t{b} + 0x632BE59BD9B4E019ull);
  x ^= x >> 33; x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33; x *= 0xc4ceb9fe1a85ec53ull;
  x ^= x >> 33;
  // The top 53 bits fit a double exactly; divided by 2^52 they span 0 to just under 2, so the
  // result lies from -1 to just under 1.
  return static_cast<double>(x >> 11) / static_cast<double>(1ull << 52) - 1.0;
}

std::array<double, 3> to_ecef(const Geodetic& g) {
  double s = std::sin(g.lat), c = std::cos(g.lat);
  double n = kWgsA / std::sqrt(1 - kWgsE2 * s * s);
  return {(n + g.alt) * c * std::cos(g.lon), (n + g.alt) * c * std::sin(g.lon),
          (n * (1 - kWgsE2) + g.alt) * s};
}

Sky::Sky(uint32_t seed) : seed_(seed) {
  // Six planes 60 degrees apart; planes A and B carry six SVs, the others five.
  int slots[6] = {6, 6, 5, 5, 5, 5};
  for (int sv = 1; sv <= kSvCount; ++sv) {
    // SVs are dealt out to the planes in turn: SV 8 gets plane 1, slot 1, and SVs 31 and 32 fill
    // the sixth slots of planes 0 and 1.
    int plane = (sv - 1) % 6, slot = (sv - 1) / 6;
    Orbit& o = orbits_[sv - 1];
    o.raan0 = (plane * 60.0 + 17.0) * kDeg;
    o.inclination = (55.0 + 0.4 * noise(seed, sv, 1)) * kDeg;
    o.m0 = (slot * 360.0 / slots[plane] + plane * 13.0 + 4.0 * noise(seed, sv, 2)) * kDeg;
    o.axis = 26559700.0 + 2000.0 * noise(seed, sv, 3);
    o.raan_rate = -8.0e-9;
    motion_[sv - 1] = {std::sqrt(kMu / (o.axis * o.axis * o.axis)), std::cos(o.inclination), std::sin(o.inclination)};
  }
}

std::array<double, 3> Sky::sv_ecef(int sv, double gps_t, double week_start) const {
  const Orbit& o = orbit(sv);
  const Motion& m = motion_[sv - 1];
  double tk = gps_t - (week_start + kToa);
  double u = o.m0 + m.mean_motion * tk;
  // The node drifts from the reference time, but the Earth's turn counts from the week start,
  // hence the extra kToa term.
  double raan = o.raan0 + (o.raan_rate - kEarthRate) * tk - kEarthRate * kToa;
  double x = o.axis * std::cos(u), y = o.axis * std::sin(u);
  double ci = m.cos_i, si = m.sin_i;
  return {x * std::cos(raan) - y * ci * std::sin(raan), x * std::sin(raan) + y * ci * std::cos(raan), y * si};
}

std::vector<SvView> Sky::in_view(const Geodetic& rx, double gps_t, double week_start) const {
  auto r = to_ecef(rx);
  double sl = std::sin(rx.lat), cl = std::cos(rx.lat), so = std::sin(rx.lon), co = std::cos(rx.lon);
  std::vector<SvView> out;
  for (int sv = 1; sv <= kSvCount; ++sv) {
    auto p = sv_ecef(sv, gps_t, week_start);
    double dx = p[0] - r[0], dy = p[1] - r[1], dz = p[2] - r[2];
    double u = cl * co * dx + cl * so * dy + sl * dz;
    static_assert(kMaskElevation >= 0, "the horizon test below stands for the mask");
    if (u < 0) continue;  // below the horizon, so below the mask: no angles needed
    double e = -so * dx + co * dy;
    double n = -sl * co * dx - sl * so * dy + cl * dz;
    double el = std::atan2(u, std::hypot(e, n));
    if (el < kMaskElevation) continue;
    double az = std::atan2(e, n);
    if (az < 0) az += 2 * kPi;
    // The noise is keyed by the whole second, so repeated calls within a second agree. At 30
    // degrees elevation the level is about 40, give or take 1.5 before rounding.
    float level = static_cast<float>(
        std::round(30.0 + 20.0 * std::sin(el) + 1.5 * noise(seed_, sv, static_cast<uint32_t>(gps_t))));
    out.push_back({sv, el, az, level});
  }
  std::sort(out.begin(), out.end(), [](const SvView& a, const SvView& b) { return a.elevation > b.elevation; });
  if (out.size() > kChannels) out.resize(kChannels);
  return out;
}

std::vector<SvView> Sky::select(std::vector<SvView> view, int max_used) {
  // Levels are rounded, so ties are common; the stable sort leaves the higher SV first when the
  // list comes from in_view().
  std::stable_sort(view.begin(), view.end(), [](const SvView& a, const SvView& b) { return a.level > b.level; });
  if (static_cast<int>(view.size()) > max_used) view.resize(max_used);
  return view;
}

Dops Sky::dops(const std::vector<SvView>& used) {
  std::array<std::array<double, 4>, 4> a{}, q{};
  for (const SvView& s : used) {
    double g[4] = {-std::cos(s.elevation) * std::sin(s.azimuth), -std::cos(s.elevation) * std::cos(s.azimuth),
                   -std::sin(s.elevation), 1.0};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) a[i][j] += g[i] * g[j];
  }
  // Four unknowns, three of position and one of clock, need four SVs; with fewer, or with a
  // singular geometry, all four values are 0.
  if (used.size() < 4 || !invert4(a, q)) return {};
  auto f = [](double v) { return static_cast<float>(std::sqrt(std::max(v, 0.0))); };
  // The diagonal holds the east, north, up and clock terms, so hdop 0.9 and vdop 1.2 go with pdop
  // 1.5.
  return {f(q[0][0] + q[1][1] + q[2][2]), f(q[0][0] + q[1][1]), f(q[2][2]), f(q[3][3])};
}

}  // namespace fd::sim
