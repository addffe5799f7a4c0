/*
 * Implements the comm link calls in memory, so the library can run without a real port. Bytes
 * given to the send calls collect in one buffer until the test takes them, while open, close, read
 * and poll return fixed results. Time passes only inside gps_wait_for, where each round runs the
 * test's tick work and then uses up one tick. The settings live in globals that outlast a single
 * test, so reset has to run before the next one.
 */
#include "tests/sensor_core/fake_comm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "drivers/comm.h"
#include "sensor/library.h"

namespace {
std::recursive_mutex foreground_lock;
std::mutex sent_lock;
std::vector<uint8_t> sent;
int room = -1;
std::atomic<bool> unavailable{false};
std::atomic<bool> dtr_state{false};
std::function<void()> tick_work;
int waited = 0;
uint16_t ticks_left = 0;
}  // namespace

namespace fake_comm {
void reset() {
  std::lock_guard<std::mutex> g(sent_lock);
  sent.clear();
  room = -1;
  unavailable = false;
  dtr_state = false;
  tick_work = nullptr;
  waited = 0;
}
std::vector<uint8_t> take_sent() {
  std::lock_guard<std::mutex> g(sent_lock);
  std::vector<uint8_t> out;
  out.swap(sent);
  return out;
}
void set_send_room(int accepted) { room = accepted; }
void set_unavailable(bool u) { unavailable = u; }
bool dtr() { return dtr_state; }
void set_tick_work(std::function<void()> work) { tick_work = std::move(work); }
int ticks_waited() { return waited; }
}  // namespace fake_comm

// ---- the comm link interface ------------------------------------------------
int16_t gps_comm_open(int16_t port, CommReceiver, void*) { return port; }
GpsStatus gps_comm_close() { return GPS_OK; }
int16_t gps_comm_read() { return -1; }
int16_t gps_comm_poll() { return 0; }
void gps_timer_tick() {}
void gps_dtr_on() { dtr_state = true; }
void gps_dtr_off() { dtr_state = false; }
void gps_break_on() {}
void gps_break_off() {}
int16_t gps_comm_unavailable() { return unavailable ? 1 : 0; }

void gps_wait_arm(uint32_t* flag) { std::atomic_ref<uint32_t>(*flag).store(1, std::memory_order_release); }

// The flag is read before the tick count, so an answer that arrives in the last tick still
// succeeds. With ticks = 2 the flag is read up to three times and the work runs at most twice.
GpsStatus gps_wait_for(uint32_t* flag, int16_t ticks) {
  ticks_left = static_cast<uint16_t>(ticks);
  for (;;) {
    if (std::atomic_ref<uint32_t>(*flag).load(std::memory_order_acquire) == 0) {
      ticks_left = 0;
      return GPS_OK;
    }
    if (ticks_left == 0) return GPS_ERR_TIMEOUT;
    if (tick_work) tick_work();
    --ticks_left;
    ++waited;
  }
}

GpsStatus gps_wait_release(uint32_t* flag) {
  // The exchange hands the old value to one caller only, so a second release of the same wait gets
  // GPS_ERR_INTERNAL.
  return std::atomic_ref<uint32_t>(*flag).exchange(0, std::memory_order_acq_rel) ? GPS_OK : GPS_ERR_INTERNAL;
}

uint16_t gps_wait_ticks_left() { return ticks_left; }

uint16_t gps_critical_enter() {
  foreground_lock.lock();
  return 0;
}
void gps_critical_leave(uint16_t) { foreground_lock.unlock(); }

GpsStatus gps_send_byte(uint8_t byte) {
  std::lock_guard<std::mutex> g(sent_lock);
  if (room == 0) return GPS_ERR_BUFFER_FULL;
  if (room > 0) --room;
  sent.push_back(byte);
  return GPS_OK;
}

// Returns how many bytes were not taken: with room for 3 of 5, the fourth is refused and the
// result is 2.
int16_t gps_send_bytes(const uint8_t* bytes, int16_t count) {
  if (!bytes) return count;
  for (int16_t i = 0; i < count; ++i)
    if (gps_send_byte(bytes[i]) != 0) return static_cast<int16_t>(count - i);
  return 0;
}
// A frame is bytes in order here: nothing to group.
void gps_send_begin() {}
void gps_send_end() {}
