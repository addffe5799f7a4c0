// The monitor window's logic over the whole library stack while a far-end
// thread plays the sensor: it answers on an in-memory COM port and fires the
// timer interrupt, so the tick work (decoding, hook and request callbacks)
// runs on that thread while the program thread consumes the notifications.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/monitor/monitor_model.h"
#include "drivers/comm.h"
#include "platform/edition.h"
#include "platform/pc/line.h"
#include "platform/pc/pc.h"
#include "sensor/library.h"
#include "tests/monitor/fake_sensor.h"
#include "tests/support/memory_line_library.h"
#include "tests/support/sensor_frames.h"

namespace {

using Bytes = std::vector<uint8_t>;

using fdtest::frame;
using fdtest::put_be;

// The sensor: a position once, then answers to the selection, machine
// status, signal level and tracking requests. The selection matters: until
// one is stored, every redraw asks for it again.
class FarEnd {
 public:
  explicit FarEnd(PcMemLine* line) : line_(line) {}

  void run(const std::atomic<bool>& stop) {
    Bytes position;
    for (double v : {-0.5846852994181004, 2.6398055620452575, 100.0, 0.0}) put_be(position, v);
    put_be(position, 3600.0f);
    send(frame(0x84, position));
    while (!stop.load(std::memory_order_acquire)) {
      uint8_t buffer[64];
      for (size_t n; (n = line_->read(buffer, sizeof buffer)) > 0;)
        for (size_t i = 0; i < n; ++i) take(buffer[i]);
      pc_timer_fire();
      std::this_thread::yield();
    }
  }

 private:
  // The timer is not running, so the driver's receive notification raises
  // no tick: the far end fires one for what it sent. Firing only when no
  // request is waiting let a stream of repeated requests keep the tick work
  // out until the receive ring overflowed and answers were lost.
  void send(const Bytes& bytes) {
    line_->write(bytes.data(), bytes.size());
    pc_timer_fire();
  }

  // Frame state: DLE seen, inside a frame, the frame so far (id first).
  void take(uint8_t b) {
    if (dle_) {
      dle_ = false;
      if (b == 0x03) return answer();
      if (b != 0x10) {
        frame_ = {b};
        return;
      }
    } else if (b == 0x10) {
      dle_ = true;
      return;
    }
    frame_.push_back(b);
  }

  void answer() {
    if (frame_.empty()) return;
    Bytes data;
    switch (frame_[0]) {
      case 0x24:  // selection: 3-D fix on satellites 5 and 12, PDOP 2
        if constexpr (fd::kEdition106) {
          data = {0x24, 5, 12, 0, 0};
          for (float dop : {2.0f, 1.5f, 1.2f, 1.0f}) put_be(data, dop);
          send(frame(0x44, data));
        } else {
          data = {0x24};
          for (float dop : {2.0f, 1.5f, 1.2f, 1.0f}) put_be(data, dop);
          data.insert(data.end(), {5, 12});
          send(frame(0x6D, data));
        }
        break;
      case 0x26:  // machine status (almanac complete) and health (doing fixes)
        send(frame(0x4B, {0, 0, 0}));
        send(frame(0x46, {0, 0}));
        break;
      case 0x27:  // signal levels: satellites 5 and 12
        data.push_back(2);
        for (uint8_t sv : {5, 12}) {
          data.push_back(sv);
          put_be(data, 40.0f);
        }
        send(frame(0x47, data));
        break;
      case 0x3C:  // tracking status of the satellite asked for
        if (frame_.size() < 2) break;
        data = {frame_[1], 0, 0, 0};
        put_be(data, 41.5f);
        put_be(data, 0.0f);
        put_be(data, 0.5f);  // elevation, radians
        put_be(data, 0.0f);
        data.insert(data.end(), {0, 0, 0, 0});
        send(frame(0x5C, data));
        break;
      default:
        break;
    }
    frame_.clear();
  }

  PcMemLine* line_;
  bool dle_ = false;
  Bytes frame_;
};

TEST(MonitorOverTheLibrary, PositionAndSatelliteCycleFromTheTickThread) {
  PcMemLine* line = nullptr;
  ASSERT_NO_FATAL_FAILURE(fdtest::library_up_on_memory_line(line));

  monitor_test::RecordingScreen screen;
  GpsInitData init{};
  monitor::MonitorModel model{monitor::librarySensor(), screen, init};
  model.installHooks();
  EXPECT_TRUE(screen.errors.empty());

  std::atomic<bool> stop{false};
  FarEnd far_end{line};
  std::thread sensor([&] { far_end.run(stop); });
  model.startSatelliteCycle();
  bool done = false;
  for (long i = 0; i < 20'000'000 && !done; ++i) {
    model.processNotifications();
    screen.put(model.drawValues(false));
    done = model.position() != nullptr && model.satelliteCycleIdle();
    std::this_thread::yield();
  }
  stop.store(true, std::memory_order_release);
  sensor.join();

  EXPECT_TRUE(done);
  EXPECT_EQ(screen.cells.text(17, 6, 19), "33\37030.0000' South  ");
  EXPECT_EQ(screen.cells.text(17, 8, 6), "328.08");
  ASSERT_EQ(model.satelliteCount(), 2);
  EXPECT_EQ(screen.cells.text(4, 12, 3), "# 5");
  EXPECT_EQ(screen.cells.text(44, 12, 3), "#12");
  EXPECT_EQ(screen.cells.text(17, 12, 6), " 28.6\370");
  EXPECT_EQ(screen.cells.text(29, 12, 4), "41.5");
  if constexpr (!fd::kEdition106) {
    EXPECT_EQ(screen.cells.text(11, 4, 14), "Almanac OK    ");
  }

  fdtest::library_down_on_memory_line();
}

}  // namespace
