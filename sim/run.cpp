#include "sim/run.h"

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "sim/line.h"

namespace fd::sim {
namespace {

volatile sig_atomic_t g_stop = 0;
volatile sig_atomic_t g_wake = 0;  // 1: wake requested, 2: sleep requested

void on_stop(int) { g_stop = 1; }
void on_wake(int sig) { g_wake = sig == SIGUSR1 ? 1 : 2; }

void install(int sig, void (*fn)(int)) {
  struct sigaction sa{};
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

}  // namespace

int run(const Options& o) {
  Sensor sensor(o.sensor);
  sensor.transcript().keep_in_memory(false);
  if (!o.transcript.empty() && !sensor.transcript().open(o.transcript)) {
    std::perror(("fixdesk-sim: cannot write the transcript " + o.transcript).c_str());
    return 2;
  }
  Line line;
  std::string error;
  bool opened = o.device.empty() ? line.open_pty(o.link, error) : line.open_device(o.device, error);
  if (!opened) {
    std::fprintf(stderr, "fixdesk-sim: %s\n", error.c_str());
    return 2;
  }
  WakeLine wake = o.wake == WakeLine::Auto ? (line.is_pty() ? WakeLine::None : WakeLine::Dsr) : o.wake;
  g_stop = 0;
  g_wake = 0;
  install(SIGINT, on_stop);
  install(SIGTERM, on_stop);
  install(SIGUSR1, on_wake);
  install(SIGUSR2, on_wake);
  signal(SIGPIPE, SIG_IGN);
  std::printf("%s\n", line.path().c_str());
  std::fflush(stdout);

  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  auto sim_now = [&] {
    double real_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    return static_cast<int64_t>(real_ms * o.speed_up);
  };
  uint8_t buf[512];
  while (!g_stop) {
    bool present = line.peer_present();
    sensor.set_listener(present);
    sensor.advance_to(sim_now());
    if (g_wake) {
      sensor.set_awake(g_wake == 1);
      g_wake = 0;
    }
    if (auto w = line.wake(wake)) sensor.set_awake(*w);
    if (sensor.line_gone()) {
      std::fprintf(stderr, "fixdesk-sim: line gone (as asked), stopping\n");
      break;
    }
    Bytes out = sensor.take_output();
    if (present && !out.empty()) line.write_all(out);
    // Sleep until input, the next due packet, or at most 20 ms.
    double wait = static_cast<double>(sensor.next_event_ms() - sensor.now_ms()) / o.speed_up;
    int timeout = static_cast<int>(std::clamp(std::ceil(wait), 1.0, 20.0));
    pollfd p{line.fd(), POLLIN, 0};
    int n = poll(present ? &p : nullptr, present ? 1 : 0, timeout);
    if (n > 0 && (p.revents & POLLIN)) {
      sensor.advance_to(sim_now());
      size_t got;
      while ((got = line.read_some(buf, sizeof buf)) > 0) sensor.receive({buf, got});
    }
  }
  line.close();
  return 0;
}

int sim_main(int argc, const char* const* argv) {
  Options o;
  std::string error;
  if (!parse_options(argc, argv, o, error)) {
    std::fprintf(stderr, "fixdesk-sim: %s\n", error.c_str());
    return 1;
  }
  if (o.help) {
    std::fputs(kHelpText, stdout);
    return 0;
  }
  return run(o);
}

}  // namespace fd::sim
