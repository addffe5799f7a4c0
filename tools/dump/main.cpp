// fixdesk-dump FILE: what a receiver said, read from a recording of its line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "tools/dump/dump_capture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fixdesk-dump FILE\n"
                         "  decodes a recorded byte stream of the GPS sensor's line\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "fixdesk-dump: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  const std::vector<unsigned char> bytes(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) {
    std::fprintf(stderr, "fixdesk-dump: %s: read error\n", argv[1]);
    return 1;
  }
  dump_capture(bytes.data(), bytes.size(), stdout);
  return 0;
}
