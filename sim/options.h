// The command line of fixdesk-sim.
#pragma once

#include <string>

#include "sim/sensor.h"

namespace fd::sim {

// Which modem input carries the program's DTR (the sensor's wake line).
enum class WakeLine { Auto, None, Dsr, Cd, Cts };

struct Options {
  Config sensor;
  std::string link;        // symlink to the pseudo-terminal
  std::string device;      // serial device instead of a pseudo-terminal
  std::string transcript;  // transcript file
  WakeLine wake = WakeLine::Auto;  // Auto: none on a pseudo-terminal, DSR on a device
  double speed_up = 1.0;
  std::string replay;  // recording to play instead of simulating
  bool loop = false;   // play it again and again
  double rate = 0;     // replay bytes per second; 0: the line's rate
  bool help = false;
  bool version = false;
};

// Fills `o` from the arguments. False with a one-line message in `error`
// for an unknown option, a missing or malformed value, or a value out of range.
bool parse_options(int argc, const char* const* argv, Options& o, std::string& error);

extern const char kHelpText[];
// "fixdesk-sim (FIXDESK) <version>", with a newline.
extern const char kVersionText[];

}  // namespace fd::sim
