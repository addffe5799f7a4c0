// Throughput of the receive path against the line's 873 bytes per second
// (9600 baud, 11 bits a character). Run: build-*/bench/receive/bench_receive
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sensor/hooks.h"
#include "sensor/library.h"
#include "sensor/wire.h"

namespace {

constexpr double kLineBytesPerSecond = 9600.0 / 11.0;

std::vector<uint8_t> load(const char* name) {
  std::ifstream in(std::string(FIXDESK_CAPTURES_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put_frame(std::vector<uint8_t>& out, uint8_t id, const std::vector<uint8_t>& data) {
  out.push_back(0x10);
  out.push_back(id);
  for (uint8_t b : data) {
    if (b == 0x10) out.push_back(0x10);
    out.push_back(b);
  }
  out.push_back(0x10);
  out.push_back(0x03);
}

template <typename T>
void put_wire(std::vector<uint8_t>& data, size_t at, T value) {
  uint8_t w[sizeof(T)];
  if constexpr (sizeof(T) == 8) gps_order8(w, &value);
  else gps_order4(w, &value);
  std::memcpy(data.data() + at, w, sizeof(T));
}

// One hour of what a receiver sends at line rate: each second a position,
// a velocity, a selection, health and time, tracking status of the SVs,
// topped up with unknown packets to the line's 873 bytes.
std::vector<uint8_t> synthetic_hour() {
  std::vector<uint8_t> out;
  const size_t per_second = static_cast<size_t>(kLineBytesPerSecond);
  for (int s = 0; s < 3600; ++s) {
    const size_t start = out.size();
    std::vector<uint8_t> position(36, 0), velocity(20, 0), selection(32, 0), tracking(24, 0);
    put_wire(position, 0, 0.36 + s * 1e-7);
    put_wire(position, 8, -1.52 - s * 1e-7);
    put_wire(position, 16, 12.0 + (s % 16));  // altitude 16 m often: a DLE
    put_wire(position, 32, static_cast<float>(s));
    put_wire(velocity, 0, 1.5f);
    put_wire(velocity, 16, static_cast<float>(s));
    selection[0] = 0x84;
    put_wire(selection, 1, 1.9f);
    put_frame(out, 0x84, position);
    put_frame(out, 0x56, velocity);
    put_frame(out, 0x6D, selection);
    put_frame(out, 0x46, {0, 0});
    put_frame(out, 0x41, std::vector<uint8_t>(10, static_cast<uint8_t>(s)));
    for (uint8_t sv = 1; sv <= 8; ++sv) {
      tracking[0] = sv;
      put_frame(out, 0x5C, tracking);
    }
    while (out.size() - start + 12 <= per_second) put_frame(out, 0x82, std::vector<uint8_t>(8, 0x10));
    while (out.size() - start < per_second) out.push_back(0x00);  // idle noise between frames
  }
  return out;
}

uint16_t positions, velocities;

// The library as the monitor runs it: open, awake, position and velocity
// hooks registered (no port: nothing is sent while receiving).
void open_library() {
  gps_sleep();
  gps_open();
  gps_hooks_reset_for_test();
  gps_wake();
  gps_hook_position(&positions);
  gps_hook_velocity(&velocities);
}

void feed(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  open_library();
  for (auto _ : state) {
    for (uint8_t b : bytes) benchmark::DoNotOptimize(gps_receive_byte(b));
  }
  const double total = static_cast<double>(bytes.size()) * static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(total));
  state.counters["x_line_rate"] = benchmark::Counter(total / kLineBytesPerSecond, benchmark::Counter::kIsRate);
  state.counters["packets_per_pass"] =
      static_cast<double>(gps_packet_count()) / static_cast<double>(state.iterations());
}

void BM_Capture(benchmark::State& state, const char* name) {
  const auto bytes = load(name);
  if (bytes.empty()) {
    state.SkipWithError("capture not found");
    return;
  }
  feed(state, bytes);
}

void BM_SyntheticHour(benchmark::State& state) {
  static const auto bytes = synthetic_hour();
  feed(state, bytes);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Capture, moving_lla, "field-moving-lla.bin");
BENCHMARK_CAPTURE(BM_Capture, static_3d, "field-static-3d.bin");
BENCHMARK_CAPTURE(BM_Capture, static, "field-static.bin");
BENCHMARK_CAPTURE(BM_Capture, xyz_2d, "field-2d-xyz.bin");
BENCHMARK_CAPTURE(BM_Capture, timing_a, "timing-a.bin");
BENCHMARK_CAPTURE(BM_Capture, timing_b, "timing-b.bin");
BENCHMARK(BM_SyntheticHour)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gps_sleep();
  return 0;
}
