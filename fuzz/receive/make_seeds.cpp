// Writes the receive fuzz seeds of one edition into a directory: the
// simulated sensor's answer to each request kind the library sends (one
// file per request), and a few seconds of its unsolicited stream.
//
//   fuzz_make_seeds 108|106 DIR
#include <cstdio>
#include <string>
#include <vector>

#include "sim/sensor.h"
#include "sim/wire.h"

namespace {

using fd::sim::Bytes;

struct Request {
  const char* name;
  uint8_t id;
  Bytes data;
};

const std::vector<Request> kRequests = {
    {"version", 0x1F, {}},        {"time", 0x21, {}},
    {"selection", 0x24, {}},      {"health", 0x26, {}},
    {"levels", 0x27, {}},         {"tracking", 0x3C, {0}},
    {"raw", 0x3A, {0}},           {"ephemeris-status", 0x3B, {0}},
    {"position", 0x37, {}},       {"almanac-page", 0x38, {1, 2, 1}},
    {"health-page", 0x38, {1, 3, 0}},  {"ionosphere-page", 0x38, {1, 4, 0}},
    {"utc-page", 0x38, {1, 5, 0}},     {"ephemeris-page", 0x38, {1, 6, 1}},
    {"set-time", 0x2E, {0x48, 0x89, 0x1E, 0x40, 0x09, 0x0C}},
    {"operating", 0x2C, Bytes(17)},       {"sat-enable", 0x39, {0, 1}},
    {"filter", 0x71, {}},          {"altitude-filter", 0x73, {}},
    {"solution-mode", 0x75, {}},   {"io-options", 0x35, {0x12, 0x02, 0x03, 0x01}},
    {"super-0x20", 0x8E, {0x20, 0x01}},   {"super-0xAB", 0x8E, {0xAB}},
};

bool write(const std::string& path, const Bytes& b) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  return std::fclose(f) == 0 && ok;
}

fd::sim::Config config(int edition) {
  fd::sim::Config c;
  c.edition = edition;
  c.start_unix = 1717243200;  // fixed, so the seeds are the same every build
  c.start_state = fd::sim::StartState::Warm;
  c.fix_delay_s = 1;
  c.warm_fix_delay_s = 0;
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_make_seeds 108|106 DIR\n");
    return 2;
  }
  const int edition = std::stoi(argv[1]);
  const std::string dir = argv[2];
  for (const Request& r : kRequests) {
    fd::sim::Sensor sensor(config(edition));
    sensor.advance(1500);  // past the fix
    sensor.take_output();
    sensor.receive(fd::sim::frame_packet(r.id, r.data));
    sensor.advance(200);
    const Bytes answer = sensor.take_output();
    if (answer.empty()) continue;  // not a request of this edition's sensor
    if (!write(dir + "/answer-" + r.name + ".bin", answer)) return 1;
  }
  // The simulated sensor sends no satellite almanac (0x40): one by hand,
  // SV 5, with a DLE in its data.
  Bytes almanac(39);
  almanac[0] = 5;
  almanac[7] = 0x10;
  if (!write(dir + "/frame-almanac.bin", fd::sim::frame_packet(0x40, almanac))) return 1;

  fd::sim::Sensor stream(config(edition));
  stream.receive(fd::sim::frame_packet(0x8E, Bytes{0x20, 0x01}));  // extended fix reports on
  stream.advance(6000);
  return write(dir + "/stream.bin", stream.take_output()) ? 0 : 1;
}
