// Where the capture decoder reads from: a whole file or standard input, or
// a serial device / pseudo-terminal decoded live.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/dump/dump_capture.h"

// Whether `path` is a terminal device (serial port, pseudo-terminal), to be
// decoded live rather than read to its end.
bool dump_is_device(const char* path);

// Bytes of an input that cannot be read twice held while looking for its
// first time packet (about 20 minutes of the line).
inline constexpr std::size_t kDumpLookAhead = std::size_t{1} << 20;

// Decodes `path` ("-": standard input) to its end in `format` onto `out`,
// a piece at a time, so memory stays the same for an input of any length.
// Positions before the first time packet get their dates from it: a
// regular file is read twice for it, other input is looked at up to
// kDumpLookAhead bytes ahead. Returns false with "<path>: <reason>" in
// `error` when it cannot be opened or a read fails (what was decoded
// before stays written).
bool dump_stream(const char* path, std::FILE* out, DumpFormat format, std::string* error);

// Makes `t` raw 9600 baud, 8 data bits, odd parity, 1 stop bit, receiver
// on, modem lines ignored.
void dump_line_termios(termios* t);

// Opens the device at `path` (non-blocking, no controlling terminal) and
// sets it to raw 9600 baud, 8 data bits, odd parity, 1 stop bit. Returns
// the descriptor, or -1 with "<path>: <reason>" in `error`.
int dump_open_device(const char* path, std::string* error);

// Decodes what arrives on `fd` into `s` (already begun) until SIGINT or
// SIGTERM (returns true) or a read error or end of input (returns false
// with "<path>: <reason>" in `error` for an error, true at end of input).
// Closes `fd`.
bool dump_live(int fd, const char* path, DumpSession* s, std::string* error);
