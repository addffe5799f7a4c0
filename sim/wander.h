// The error of the sensor's fix: a slowly wandering offset of a few metres
// over minutes, as a receiver's position drifts with the changing SV
// geometry and atmosphere, with a centimetre of noise from fix to fix. The
// reported velocity is the rate of that offset, so a static sensor reports
// a speed near 0 and positions and velocities agree.
#pragma once

#include <cstdint>

namespace fd::sim {

struct FixError {
  double east = 0, north = 0, up = 0;        // offset, metres
  double v_east = 0, v_north = 0, v_up = 0;  // its rate, metres per second
};

// The error at `t_s` simulated seconds for a sensor with noise seed `seed`;
// the horizontal offset stays within about `amplitude_m` on each axis, the
// vertical within 1.5 times that. Deterministic in (seed, amplitude, t_s).
FixError fix_error(uint32_t seed, double amplitude_m, double t_s);

}  // namespace fd::sim
