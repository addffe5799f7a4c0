// Where the capture decoder reads from: a whole file or standard input, or
// a serial device / pseudo-terminal decoded live.
#pragma once

#include <termios.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/dump/dump_capture.h"

// Whether `path` is a terminal device (serial port, pseudo-terminal), to be
// decoded live rather than read to its end.
bool dump_is_device(const char* path);

// Reads `path` ("-": standard input) to its end. Returns false with
// "<path>: <reason>" in `error` (`bytes` then holds what was read).
bool dump_read_all(const char* path, std::vector<uint8_t>* bytes, std::string* error);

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
