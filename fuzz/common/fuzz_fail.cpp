/*
 * Prints the failed condition to stderr, then aborts the whole process.
 */
#include <cstdio>
#include <cstdlib>

#include "fuzz/common/fuzz_target.h"

void fuzz_fail(const char* what) {
  std::fprintf(stderr, "fuzz: invariant broken: %s\n", what);
  std::abort();
}
