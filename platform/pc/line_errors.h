// Why a line device did not open, in words a user can act on.
#pragma once

#include <cstddef>
#include <string>

namespace pcx {

// The reason text of a busy line (another program holds it).
inline constexpr const char* kLineInUse = "in use by another program";

// Writes "<path>: <system error text for err>" into `out` (`size` bytes,
// always terminated, cut short when it does not fit), then advice: for a
// permission error the group that owns the device and how to join it; for
// a missing device the serial devices that do exist under `dev_dir`
// (ttyS*, ttyUSB*, ttyACM*, serial/by-id/*).
void describe_open_failure(const char* path, int err, const char* dev_dir, char* out,
                           size_t size);

// Another process than this one that holds the device open on `fd` (found
// among the descriptors under /proc, whatever path it was opened by): its
// command name and process id, as "<name> (pid N)". "" when none is found,
// or none can be seen (another user's processes, without the rights).
std::string find_line_holder(int fd);

// The directory whose serial devices the lines' reasons list
// (pc_set_serial_dir; "/dev" by default).
std::string serial_dir();

}  // namespace pcx
