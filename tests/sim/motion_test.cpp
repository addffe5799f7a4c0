// How the simulated receiver moves: a slowly wandering fix error, and a
// velocity that agrees with the positions (so a static sensor stays put).
#include <algorithm>
#include <cmath>

#include "tests/sim/fixture.h"

using namespace simtest;

namespace {

constexpr double kRadius = 6371000.0;  // the sphere positions are read on (metres)

struct Fix {
  double east = 0, north = 0, up = 0;     // metres from the start position
  double ve = 0, vn = 0, vu = 0;          // reported velocity, m/s
};

// One fix per second from the stream: each 0x84 paired with the 0x56 after it.
std::vector<Fix> fixes(const std::vector<Frame>& frames, const fd::sim::Config& c) {
  std::vector<Fix> out;
  bool open = false;
  for (const Frame& f : frames) {
    Be b{f.data};
    if (f.id == 0x84) {
      double r = kRadius + c.start.alt;
      Fix x;
      x.north = (b.f64(0) - c.start.lat) * r;
      x.east = (b.f64(8) - c.start.lon) * r * std::cos(c.start.lat);
      x.up = b.f64(16) - c.start.alt;
      out.push_back(x);
      open = true;
    } else if (f.id == 0x56 && open) {
      out.back().ve = b.f32(0);
      out.back().vn = b.f32(4);
      out.back().vu = b.f32(8);
      open = false;
    }
  }
  return out;
}

struct Motion {
  const char* legend;
  double speed_mps, course_deg;
};

const Motion kMotions[] = {
    {"static", 0, 0},
    {"10 m/s east", 10, 90},
    {"25 m/s south-west", 25, 225},
};

class SimMotion : public SimTest {
 protected:
  // 600 s of fixes from a warm sensor with the default noise.
  std::vector<Fix> record(const Motion& m, uint32_t seed = 1) {
    cfg = test_config();
    cfg.speed_mps = m.speed_mps;
    cfg.course_deg = m.course_deg;
    cfg.faults.seed = seed;
    start(cfg);
    s->advance(t0_ms);
    return fixes(run_for(600000), cfg);
  }
  fd::sim::Config cfg;
  const int64_t t0_ms = 5000;  // past the first fix
};

}  // namespace

TEST_F(SimMotion, ErrorWandersAFewMetresAndFixesStepByCentimetres) {
  for (const Motion& m : kMotions) {
    SCOPED_TRACE(m.legend);
    std::vector<Fix> f = record(m);
    ASSERT_GE(f.size(), 599u);
    double ve = m.speed_mps * std::sin(m.course_deg * M_PI / 180);
    double vn = m.speed_mps * std::cos(m.course_deg * M_PI / 180);
    double far = 0, far_up = 0, lo = 1e9, hi = -1e9, step_max = 0;
    std::vector<double> steps;
    for (size_t i = 0; i < f.size(); ++i) {
      // The error: the fix less where the receiver truly is at that second
      // (the first fix of the record comes a second after t0).
      double t = static_cast<double>(t0_ms) / 1000 + 1 + static_cast<double>(i);
      double de = f[i].east - ve * t, dn = f[i].north - vn * t;
      far = std::max(far, std::hypot(de, dn));
      far_up = std::max(far_up, std::fabs(f[i].up));
      lo = std::min(lo, de);
      hi = std::max(hi, de);
      if (i == 0) continue;
      double se = f[i].east - f[i - 1].east - ve, sn = f[i].north - f[i - 1].north - vn;
      double step = std::sqrt(se * se + sn * sn + std::pow(f[i].up - f[i - 1].up, 2));
      step_max = std::max(step_max, step);
      steps.push_back(step);
    }
    EXPECT_LT(far, 4.0) << "horizontal error stays within a few metres";
    EXPECT_LT(far_up, 4.0) << "vertical error too";
    EXPECT_GT(hi - lo, 0.5) << "but it does wander";
    EXPECT_LT(step_max, 0.3) << "one second moves the error by decimetres at most";
    std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
    EXPECT_GT(steps[steps.size() / 2], 0.005) << "and by centimetres typically";
  }
}

TEST_F(SimMotion, VelocityAgreesWithThePositions) {
  for (const Motion& m : kMotions) {
    SCOPED_TRACE(m.legend);
    std::vector<Fix> f = record(m);
    ASSERT_GE(f.size(), 599u);
    for (size_t i = 0; i < f.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(std::hypot(f[i].ve, f[i].vn), m.speed_mps, 0.15);
      EXPECT_NEAR(f[i].vu, 0.0, 0.15) << "climb";
      if (i == 0) continue;
      // Position differences one second apart against the mean velocity.
      EXPECT_NEAR(f[i].east - f[i - 1].east, (f[i].ve + f[i - 1].ve) / 2, 0.1);
      EXPECT_NEAR(f[i].north - f[i - 1].north, (f[i].vn + f[i - 1].vn) / 2, 0.1);
      EXPECT_NEAR(f[i].up - f[i - 1].up, (f[i].vu + f[i - 1].vu) / 2, 0.1);
    }
    // Over each minute the summed velocity accounts for the distance made.
    for (size_t a = 0; a + 60 < f.size(); a += 60) {
      double se = 0, sn = 0, su = 0;
      for (size_t i = a + 1; i <= a + 60; ++i) {
        se += (f[i].ve + f[i - 1].ve) / 2;
        sn += (f[i].vn + f[i - 1].vn) / 2;
        su += (f[i].vu + f[i - 1].vu) / 2;
      }
      EXPECT_NEAR(f[a + 60].east - f[a].east, se, 0.25) << "minute from fix " << a;
      EXPECT_NEAR(f[a + 60].north - f[a].north, sn, 0.25) << "minute from fix " << a;
      EXPECT_NEAR(f[a + 60].up - f[a].up, su, 0.25) << "minute from fix " << a;
    }
  }
}

TEST_F(SimMotion, SameSeedSameStreamOtherSeedOtherError) {
  Motion still = kMotions[0];
  std::vector<Fix> a = record(still, 7), b = record(still, 7), c = record(still, 8);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_EQ(a.size(), c.size());
  int differ = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].east, b[i].east);
    EXPECT_EQ(a[i].up, b[i].up);
    EXPECT_EQ(a[i].vn, b[i].vn);
    differ += std::fabs(a[i].east - c[i].east) > 0.05;
  }
  EXPECT_GT(differ, static_cast<int>(a.size()) / 2);
}

// The float at offset 16 of 0x5C is the SV's azimuth in radians, from north.
TEST_F(SimMotion, TrackingStatusCarriesTheAzimuth) {
  start(test_config());
  s->advance(5000);
  auto frames = ask(0x3C, {0});
  std::vector<fd::sim::SvView> view = s->view();  // 100 ms on: the sky has not moved measurably
  ASSERT_GE(view.size(), 4u);
  ASSERT_EQ(frames.size(), view.size());
  double lo = 10, hi = -10;
  for (const Frame& f : frames) {
    ASSERT_EQ(f.id, 0x5C);
    ASSERT_EQ(f.data.size(), 24u);
    Be b{f.data};
    auto sv = std::find_if(view.begin(), view.end(), [&](const auto& v) { return v.sv == f.data[0]; });
    ASSERT_NE(sv, view.end()) << int(f.data[0]);
    float az = b.f32(16);
    EXPECT_NEAR(az, sv->azimuth, 1e-4) << "SV " << sv->sv;
    EXPECT_NEAR(b.f32(12), sv->elevation, 1e-4) << "SV " << sv->sv;
    EXPECT_GE(az, 0.0f);
    EXPECT_LT(az, static_cast<float>(2 * M_PI));
    lo = std::min<double>(lo, az);
    hi = std::max<double>(hi, az);
  }
  EXPECT_GT(hi - lo, 1.0) << "SVs all round the sky, in radians";
}
