// Files of the program: its per-user directory and whole-file replacement.
#pragma once

#include <cstddef>
#include <string>

// The program's directory, where the initialization data and configuration
// files live by default: $FIXDESK_HOME when set, else
// $XDG_CONFIG_HOME/fixdesk, else $HOME/.config/fixdesk. Created (with its
// parents) when missing. Returns "" and fills `error` when there is no
// usable directory. The result ends in '/'.
std::string pc_program_dir(std::string* error);

// Replaces the file at `path` with `size` bytes: writes a temporary file in
// the same directory, flushes it to disk and renames it over the old one,
// so a crash or a full disk never leaves a truncated file. Returns false
// and fills `error` with the path and the system's reason on failure; the
// old file is then untouched.
bool pc_write_file_atomic(const std::string& path, const void* data, std::size_t size,
                          std::string* error);
