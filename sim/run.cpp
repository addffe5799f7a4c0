#include "sim/run.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include "sim/line.h"
#include "sim/replay.h"

namespace fd::sim {
namespace {

volatile sig_atomic_t g_stop = 0;
volatile sig_atomic_t g_wake = 0;  // 1: wake requested, 2: sleep requested

void on_stop(int) { g_stop = 1; }
void on_wake(int sig) { g_wake = sig == SIGUSR1 ? 1 : 2; }

const int kSignals[] = {SIGINT, SIGTERM, SIGUSR1, SIGUSR2};

// Installs the handlers and blocks their signals outside the waits, so one
// arriving between a look at the flags and the sleep still ends the sleep.
// Returns the mask to wait with; `before` is the mask to restore.
sigset_t take_signals(sigset_t& before) {
  sigset_t block, during;
  sigemptyset(&block);
  for (int sig : kSignals) {
    struct sigaction sa{};
    sa.sa_handler = sig == SIGUSR1 || sig == SIGUSR2 ? on_wake : on_stop;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
    sigaddset(&block, sig);
  }
  signal(SIGPIPE, SIG_IGN);
  sigprocmask(SIG_BLOCK, &block, &before);
  during = before;
  for (int sig : kSignals) sigdelset(&during, sig);
  return during;
}

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Whole milliseconds to sleep to reach `wait_ms` (never early: waking
// before the due time would only mean waking again).
int64_t sleep_ms(double wait_ms) { return static_cast<int64_t>(std::ceil(std::max(wait_ms, 0.0))); }

// The simulated sensor. It sleeps until the next packet falls due, input
// arrives, the program opens or closes the line, or a signal comes.
void serve(const Options& o, Sensor& sensor, Line& line, const sigset_t& during) {
  // Modem lines give no event: with a wake line on a device, look this often.
  constexpr int64_t kModemCheckMs = 200;
  WakeLine wake = o.wake == WakeLine::Auto ? (line.is_pty() ? WakeLine::None : WakeLine::Dsr) : o.wake;
  bool modem = wake != WakeLine::None && !line.is_pty();
  const auto t0 = Clock::now();
  uint8_t buf[512];
  Bytes out;
  for (;;) {
    // One look at the clock a wake-up: the sensor's time and the next sleep.
    double now = ms_between(t0, Clock::now()) * o.speed_up;
    // Catch up while the listener is as it was: what fell due while nobody
    // listened is lost, as on a real line.
    sensor.advance_to(static_cast<int64_t>(now));
    bool present = line.peer_present();
    sensor.set_listener(present);
    if (g_wake) {
      sensor.set_awake(g_wake == 1);
      g_wake = 0;
    }
    if (modem)
      if (auto w = line.wake(wake)) sensor.set_awake(*w);
    size_t got;
    while (present && (got = line.read_some(buf, sizeof buf)) > 0) sensor.receive({buf, got});
    if (sensor.line_gone()) {
      std::fprintf(stderr, "fixdesk-sim: line gone (as asked), stopping\n");
      return;
    }
    sensor.take_output(out);
    if (present && !out.empty()) line.write_all(out);
    if (g_stop) return;
    // Nobody to send to: only the line going away (a fault) is worth a wake-up.
    std::optional<int64_t> due;
    if (present) due = sensor.next_event_ms();
    if (auto h = o.sensor.faults.hangup_ms; h && *h > sensor.now_ms()) due = std::min(due.value_or(*h), *h);
    int64_t timeout = due ? sleep_ms((static_cast<double>(*due) - now) / o.speed_up) : -1;
    if (modem) timeout = timeout < 0 ? kModemCheckMs : std::min(timeout, kModemCheckMs);
    line.wait(timeout, false, during);
  }
}

// A recording, paced at its rate. Its clock runs only while the program
// holds the line open, so a program that opens late still gets it whole.
void play(const Options& o, int recording, Transcript& transcript, Line& line, const sigset_t& during) {
  Replay replay(recording, o.loop, o.rate > 0 ? o.rate : kLineBytesPerSecond);
  double played = 0;
  bool present = false, told = false;
  auto last = Clock::now();
  uint8_t buf[512];
  for (;;) {
    auto now = Clock::now();
    if (present) played += ms_between(last, now);
    last = now;
    present = line.peer_present();
    g_wake = 0;  // a recording has no wake line
    auto at = static_cast<int64_t>(played);
    bool full = false;
    if (present) {
      while (line.read_some(buf, sizeof buf) > 0) {
      }  // a recording answers nothing
      for (auto chunk = replay.due(at); !chunk.empty() && !full; chunk = replay.due(at)) {
        size_t n = line.write_some(chunk);
        replay.sent(n);
        full = n < chunk.size();
        if (n > 0 && transcript.writing())
          transcript.note(at, "replay bytes=" + std::to_string(n) + " total=" + std::to_string(replay.total_sent()));
      }
    }
    if (replay.done() && !told) {
      transcript.note(at, "replay done");
      std::fprintf(stderr, "fixdesk-sim: end of the recording (%llu bytes); the line stays open until stopped\n",
                   static_cast<unsigned long long>(replay.size()));
      told = true;
    }
    if (g_stop) return;
    auto next = replay.next_due_ms();
    int64_t timeout = present && !full && next ? sleep_ms(static_cast<double>(*next) - played) : -1;
    line.wait(timeout, full, during);
  }
}

}  // namespace

int run(const Options& o) {
  std::string error;
  const int recording = o.replay.empty() ? -1 : open_recording(o.replay, error);
  if (!o.replay.empty() && recording < 0) {
    std::fprintf(stderr, "fixdesk-sim: %s\n", error.c_str());
    return 2;
  }
  std::unique_ptr<Sensor> sensor;
  Transcript replay_transcript;
  if (o.replay.empty()) sensor = std::make_unique<Sensor>(o.sensor);
  Transcript& transcript = sensor ? sensor->transcript() : replay_transcript;
  transcript.keep_in_memory(false);
  if (!o.transcript.empty() && !transcript.open(o.transcript)) {
    std::perror(("fixdesk-sim: cannot write the transcript " + o.transcript).c_str());
    return 1;
  }
  Line line;
  bool opened = o.device.empty() ? line.open_pty(o.link, error) : line.open_device(o.device, error);
  if (!opened) {
    std::fprintf(stderr, "fixdesk-sim: %s\n", error.c_str());
    return 1;
  }
  g_stop = 0;
  g_wake = 0;
  sigset_t before;
  sigset_t during = take_signals(before);
  std::printf("%s\n", line.path().c_str());
  std::fflush(stdout);
  if (sensor) serve(o, *sensor, line, during);
  else play(o, recording, transcript, line, during);
  line.close();
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return 0;
}

int sim_main(int argc, const char* const* argv) {
  Options o;
  std::string error;
  // Bad usage ends with 2, as a recording that cannot be replayed does.
  if (!parse_options(argc, argv, o, error)) {
    std::fprintf(stderr, "fixdesk-sim: %s\n", error.c_str());
    return 2;
  }
  if (o.help) {
    std::fputs(kHelpText, stdout);
    return 0;
  }
  if (o.version) {
    std::fputs(kVersionText, stdout);
    return 0;
  }
  return run(o);
}

}  // namespace fd::sim
