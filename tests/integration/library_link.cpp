/*
 * Brings the sensor library up on an emulated COM port, takes it down again and wraps two ways of
 * reading an item. Tick work runs from the hooked timer vector, so reads belong between library_up
 * and library_down. The saved previous vector is the only state kept here.
 */
#include "tests/integration/library_link.h"

#include <atomic>

#include "drivers/comm.h"
#include "platform/pc/line.h"
#include "platform/pc/pc.h"

namespace integration {
namespace {

constexpr uint8_t kTimerVector = 0x08;
std::atomic<pc_vector> previous_tick{nullptr};

// Restores the vector only while it still holds tick_handler, so calling this with no hook in
// place changes nothing.
void unhook() {
  if (dos_get_vector(kTimerVector) == tick_handler)
    dos_set_vector(kTimerVector, previous_tick.load(std::memory_order_acquire));
}

}  // namespace

void tick_handler() {
  const pc_vector previous = previous_tick.load(std::memory_order_acquire);
  if (previous) pc_chain(previous);
  int_enable();
  gps_timer_tick();
}

int16_t library_up(const char* device) {
  if (pc_com_set_device(kComPort, device) != 0) return GPS_ERR_PORT_OPEN;
  gps_sleep();
  const GpsStatus opened = gps_open();
  if (opened != GPS_OK) return opened;
  const int16_t port = gps_comm_open(kComPort);
  // A negative value is already an error status and passes through.
  if (port != kComPort) return port < 0 ? port : int16_t{GPS_ERR_PORT_OPEN};
  if (*pc_com_open_error(kComPort) != '\0') {
    gps_comm_close();
    return GPS_ERR_PORT_OPEN;
  }
  // Saved before the hook goes in, so the first tick already finds the handler to chain to.
  previous_tick.store(dos_get_vector(kTimerVector), std::memory_order_release);
  dos_set_vector(kTimerVector, tick_handler);
  pc_timer_start();
  const GpsStatus woken = gps_wake();
  if (woken != GPS_OK) library_down();
  return woken;
}

int16_t library_down() {
  unhook();
  pc_timer_stop();
  gps_sleep();
  const int16_t status = gps_comm_close();
  pc_reset();
  return status;
}

int16_t query(int16_t item, void* params, void* result, int16_t ticks) {
  DataRequest r{};
  r.item = item;
  r.params = params;
  r.result = result;
  r.timeout_ticks = ticks;
  return gps_query(&r);
}

// Tries at least once and repeats only on GPS_ERR_NO_DATA, which is also what the caller gets once
// the deadline has passed.
int16_t latest_copy(int16_t item, void* result) {
  const auto deadline = std::chrono::steady_clock::now() + kDataDeadline;
  int16_t status;
  do {
    DataRequest r{};
    r.item = item;
    r.result = result;
    status = gps_get_data(&r);
    if (status != GPS_ERR_NO_DATA) return status;
    // A reader that finds nothing asks the sensor again: give it a few
    // ticks to answer before the next try.
    const uint32_t ticks = pc_bios_ticks();
    while (pc_bios_ticks() - ticks < 4 && std::chrono::steady_clock::now() < deadline) pc_idle();
  } while (std::chrono::steady_clock::now() < deadline);
  return status;
}

}  // namespace integration
