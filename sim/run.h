// The fixdesk-sim program: the sensor on a real line, clocked by the real
// clock (times the speed-up), until SIGINT, SIGTERM or the line going away.
#pragma once

#include "sim/options.h"

namespace fd::sim {

// Runs the simulator; returns the process exit code (0 after a clean stop,
// 2 when the line or the transcript file cannot be opened). Prints the
// line's path on stdout once it is ready, messages on stderr.
int run(const Options& o);

// The whole program: parses the arguments and runs; 1 after a bad command line.
int sim_main(int argc, const char* const* argv);

}  // namespace fd::sim
