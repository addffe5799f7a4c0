// What every fuzz target defines. The entry point is libFuzzer's, so the
// same target builds against libFuzzer (clang) or the standalone driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Bytes the standalone driver's mutations insert more often (protocol
// markers, ids). May be empty.
std::span<const uint8_t> fuzz_hint_bytes();

// Stops the run with a message when an invariant does not hold (the input
// is saved by the driver, or by libFuzzer as a crash).
[[noreturn]] void fuzz_fail(const char* what);
#define FUZZ_CHECK(cond) \
  do {                   \
    if (!(cond)) fuzz_fail(#cond); \
  } while (0)
