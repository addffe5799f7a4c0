// The tick work on its own thread against foreground readers: a latest copy
// is never half-written, a cancel and a delivery never both take a request,
// counters only grow.
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "sensor/core.h"
#include "sensor/records.h"
#include "sensor/wire.h"
#include "tests/sensor_core/fake_comm.h"

namespace {

// All five fields carry the same number: doubles at offsets 0, 8, 16 and 24 and a float at 32. A
// copy mixed from two packets therefore shows up as fields that differ.
std::vector<uint8_t> position_packet(double v) {
  std::vector<uint8_t> d(36);
  for (int i = 0; i < 4; ++i) gps_order8(d.data() + 8 * i, &v);
  const float f = static_cast<float>(v);
  gps_order4(d.data() + 32, &f);
  return frame(0x84, d);
}

// The tick work: feeds packets, one critical section per packet as the
// timer interrupt holds the foreground lock while it runs.
class Tick {
 public:
  explicit Tick(std::vector<std::vector<uint8_t>> packets)
      : packets_(std::move(packets)), thread_([this] { run(); }) {}
  ~Tick() {
    // The flag is read between packets, so the thread finishes its current packet before the join
    // returns.
    stop_ = true;
    thread_.join();
  }
  uint32_t fed() const { return fed_.load(); }

 private:
  void run() {
    for (size_t i = 0; !stop_; ++i) {
      CriticalSection cs;
      // The remainder repeats the list endlessly, so it must hold at least one packet.
      for (uint8_t b : packets_[i % packets_.size()]) gps_receive_byte(b);
      ++fed_;
    }
  }
  std::vector<std::vector<uint8_t>> packets_;
  std::atomic<bool> stop_{false};
  std::atomic<uint32_t> fed_{0};
  // Declared last so that the packets and both atomics are constructed before the thread starts to
  // use them.
  std::thread thread_;
};

class ThreadsTest : public CoreTest {};

TEST_F(ThreadsTest, LatestCopyIsNeverTornAndCountersOnlyGrow) {
  std::vector<std::vector<uint8_t>> packets;
  // Whole numbers up to 64 are exact in both float and double, so the time of fix can be compared
  // for equality.
  for (int k = 1; k <= 64; ++k) packets.push_back(position_packet(k));
  uint16_t hooked = 0;
  ASSERT_EQ(gps_hook_position(&hooked), 0);
  // Declared after the hooked counter, so the thread is joined before that counter goes away.
  Tick tick(packets);
  PositionRecord p{};
  DataRequest r{};
  r.item = ITEM_POSITION_LLA;
  r.result = &p;
  uint32_t last_count = 0;
  int copies = 0;
  while (copies < 2000) {
    // Until the first packet has arrived there is no copy to get, so failures are retried and not
    // counted.
    if (gps_get_data(&r) != 0) continue;
    ++copies;
    ASSERT_EQ(+p.latitude, +p.longitude);
    ASSERT_EQ(+p.latitude, +p.altitude);
    ASSERT_EQ(+p.latitude, +p.d24);
    ASSERT_EQ(static_cast<float>(+p.latitude), +p.time_of_fix);
    const uint32_t count = gps_packet_count();
    ASSERT_GE(count, last_count);
    last_count = count;
  }
  // The tick thread is still running and may be counting, hence the atomic read.
  EXPECT_GT(std::atomic_ref<uint16_t>(hooked).load(), 0);
}

TEST_F(ThreadsTest, CancelAndDeliveryNeverBothTakeARequest) {
  static std::atomic<int> answered;
  answered = 0;
  Tick tick({frame(0x41, std::vector<uint8_t>(10, 0))});
  GpsTimeRecord time{};
  DataRequest r{};
  r.item = ITEM_QUERY_GPS_TIME;
  r.result = &time;
  r.callback = [](GpsStatus, void*, int16_t, DataRequest*) { answered.fetch_add(1); };
  int cancelled = 0;
  for (int i = 0; i < 2000; ++i) {
    const int before = answered.load();
    ASSERT_EQ(gps_query_async(&r, nullptr), 0);
    // Getting the request back means the cancel won and no callback may have run. Otherwise the
    // delivery won, and its callback must have run exactly once by the time the cancel returns.
    if (gps_cancel(&r) == &r) {
      ++cancelled;
      ASSERT_EQ(answered.load(), before);
    } else {
      ASSERT_EQ(answered.load(), before + 1);
    }
  }
  EXPECT_EQ(cancelled + answered.load(), 2000);
}

}  // namespace
