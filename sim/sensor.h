// The simulated GPS sensor: receiver state, sky, system data pages, the
// answers to every request, the unsolicited stream and injected faults.
// Single-threaded and driven by a clock its owner advances: the
// fixdesk-sim program advances it from the real clock, tests by hand.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "sim/faults.h"
#include "sim/pages.h"
#include "sim/sky.h"
#include "sim/transcript.h"
#include "sim/wire.h"

namespace fd::sim {

enum class StartState { Cold, Warm };
// Standard: positions, velocities and selections each second. Timing: a
// timing receiver: a self-survey from the first fix, then the surveyed
// position held and only time solved for; primary and supplemental
// timing packets and a selection with a count each second.
enum class Model { Standard, Timing };

struct Config {
  int edition = 108;  // 108, or 106: 0x44 instead of 0x6D, and only that edition's packets
  Model model = Model::Standard;
  double survey_s = 30;  // timing model: seconds of self-survey after the first fix
  Geodetic start{45.0 * kDeg, 7.0 * kDeg, 300.0};
  double course_deg = 0;  // true course, degrees from north
  double speed_mps = 0;
  StartState start_state = StartState::Cold;
  double fix_delay_s = 90;        // cold start: time to the first fix
  double warm_fix_delay_s = -1;   // warm: time to fix once almanac, time and position are known; <0: fix_delay/6
  double almanac_time_s = 750;    // time after the first fix until the almanac is collected
  bool refuse_time = false;       // answer 'N' to every set-time
  int answer_delay_ms = 30;
  std::optional<int64_t> start_unix;  // simulated UTC at start, seconds; unset: the real clock
  int utc_offset_s = 18;
  double jitter_m = 2.0;  // position noise
  bool start_asleep = false;
  FaultConfig faults;

  double warm_delay() const { return warm_fix_delay_s >= 0 ? warm_fix_delay_s : fix_delay_s / 6.0; }
};

class Sensor {
 public:
  explicit Sensor(Config c);
  Sensor(const Sensor&) = delete;
  Sensor& operator=(const Sensor&) = delete;

  // Bytes from the program, taken at the current simulated time.
  void receive(std::span<const uint8_t> bytes);
  // Moves the simulated clock forward, producing what falls due meanwhile.
  void advance(int64_t ms);
  void advance_to(int64_t ms) { advance(ms - now_); }
  // The bytes sent since the last call, in order.
  Bytes take_output();
  // The same into `into` (what it held is dropped), trading buffers so a
  // long-running caller allocates nothing once both are grown.
  void take_output(Bytes& into) {
    into.swap(out_);
    out_.clear();
  }

  int64_t now_ms() const { return now_; }
  // The earliest time something is due (for the program's poll time-out).
  int64_t next_event_ms() const;

  // The wake line: asleep, the sensor sends nothing and ignores input.
  void set_awake(bool awake) { awake_ = awake; }
  bool awake() const { return awake_; }
  // Whether anybody holds the other end of the line; packets due while
  // nobody listens are not sent (nor written to the transcript).
  void set_listener(bool present) { listener_ = present; }
  bool line_gone() const { return c_.faults.hangup_ms && now_ >= *c_.faults.hangup_ms; }

  bool has_fix() const { return fixed_since_.has_value(); }
  std::optional<int64_t> first_fix_ms() const { return first_fix_; }
  bool almanac_complete() const { return pages_.almanac_complete(); }
  const PageStore& pages() const { return pages_; }
  const Config& config() const { return c_; }
  Transcript& transcript() { return transcript_; }

  // GPS time at the current simulated time.
  double gps_seconds() const { return static_cast<double>(gps0_ms_ + now_) / 1000.0; }
  int week() const { return static_cast<int>((gps0_ms_ + now_) / 1000 / kWeekSeconds); }
  double tow() const;
  // The receiver's true position now, and the SVs it sees.
  Geodetic truth() const;
  // What a fix reports now: the true position and velocity (east, north,
  // up, m/s) plus the wandering fix error.
  Geodetic reported() const;
  std::array<double, 3> reported_velocity() const;
  std::vector<SvView> view() const;
  std::vector<SvView> used() const;

 private:
  struct Handler;
  static const Handler kHandlers[];

  struct Due {
    Packet packet;
    std::string note;
  };

  void update_state();
  int64_t fix_at() const;
  bool known(const std::optional<int64_t>& since) const { return since && *since <= now_; }
  void restart_acquisition(bool forget);
  void handle(const Packet& p);
  void answer(Packet p, const std::string& note = " answer");
  void emit(const Due& d);
  void second_tick();
  void status_tick();
  int64_t next_tick_after(int64_t t) const;

  // Packets the sensor builds (packets.cpp). `tof` is GPS time of week;
  // stamp() gives the time of fix the packet carries.
  static constexpr uint8_t kIoTimingUtc = 0x01;  // I/O option byte 2
  double stamp(double gps_tof) const;
  Packet position_lla(double tof) const;
  Packet position_xyz(double tof) const;
  Packet velocity(double tof) const;
  Packet selection() const;
  Packet health() const;
  Packet machine_status() const;
  Packet gps_time() const;
  Packet extended_fix(double tof) const;
  Packet levels() const;
  Packet tracking(int sv) const;
  Packet raw_measurement(const SvView& v) const;
  Packet ephemeris_status(int sv) const;
  // The timing model (timing.cpp).
  bool timing() const { return c_.model == Model::Timing; }
  int survey_progress() const;  // % of the self-survey done
  bool surveyed() const { return survey_progress() >= 100; }
  Packet primary_timing() const;
  Packet supplemental_timing() const;
  Packet counted_selection() const;
  void timing_second();

  // Request handlers (answers.cpp).
  void on_version(const Packet&);
  void on_time(const Packet&);
  void on_selection(const Packet&);
  void on_health(const Packet&);
  void on_levels(const Packet&);
  void on_position(const Packet&);
  void on_tracking(const Packet&);
  void on_raw(const Packet&);
  void on_ephemeris_status(const Packet&);
  void on_page(const Packet&);
  void on_set_time(const Packet&);
  void on_set_position(const Packet&);
  void on_io_options(const Packet&);
  void on_operating(const Packet&);
  void on_sat_enable(const Packet&);
  void on_filter(const Packet&);
  void on_altitude_filter(const Packet&);
  void on_solution_mode(const Packet&);
  void on_super(const Packet&);
  void on_clear_memory(const Packet&);
  void on_reset(const Packet&);
  void on_accept(const Packet&);

  Config c_;
  Sky sky_;
  PageStore pages_;
  FaultInjector faults_;
  Transcript transcript_;
  FrameReader reader_;
  Bytes out_;
  std::multimap<int64_t, Due> due_;

  int64_t now_ = 0;
  int64_t gps0_ms_ = 0;       // GPS time at start, ms since the GPS epoch
  double week_start_ = 0;     // start of the almanac week the orbits refer to
  int64_t next_half_ = 0;     // next half-second tick, simulated ms
  bool awake_ = true;
  bool listener_ = true;
  bool gone_noted_ = false;
  bool suppress_answers_ = false;  // while handling a request whose answer is faulted away
  int64_t extra_delay_ms_ = 0;     // while handling a request whose answer is late

  int64_t acquire_from_ = 0;  // start of the current acquisition
  std::optional<int64_t> time_since_, pos_since_, alm_since_, fixed_since_, first_fix_;
  bool collected_ = false;
  bool xfix_on_ = false;
  std::set<int> disabled_;

  std::array<uint8_t, 4> io_{0x02, 0x02, 0x00, 0x00};
  uint8_t dynamics_ = 1;
  std::array<float, 4> masks_{0.0873f, 6.0f, 12.0f, 8.0f};
  std::array<uint8_t, 26> filter_{};
  float alt_filter_ = 1.0f;
  uint8_t solution_mode_ = 0;
  uint8_t fix_mode_ = 0;
  float alt_2d_ = 0;
};

}  // namespace fd::sim
