// Writes initialization data files of one edition into a directory, as the
// program would keep them after runs against the simulated sensor: the
// library's own answers stored in the record (every almanac page, health,
// ionosphere and UTC, the last position and time, an offset), a record with
// only position and time, and one cut short.
//
//   fuzz_initdata_seeds DIR
#include <cstdio>
#include <cstring>
#include <string>

#include "app/startup/startup.h"
#include "drivers/comm.h"
#include "platform/pc/pc.h"
#include "sensor/init_data.h"
#include "sensor/library.h"
#include "tests/startup/sim_link.h"

namespace {

bool write(const std::string& path, const void* bytes, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// Asks for one page and stores it in `slot`; false when it did not come.
bool store_page(uint8_t type, uint8_t sv, uint8_t* slot) {
  uint8_t ask[4] = {PAGE_OP_REQUEST, type, sv, 0};
  SystemDataPage page{};
  DataRequest r{};
  r.item = ITEM_QUERY_SYSTEM_DATA;
  r.params = ask;
  r.result = &page;
  r.timeout_ticks = 40;
  if (gps_query(&r) != 0) return false;
  std::memcpy(slot, &page, static_cast<size_t>(page_length(type)));
  slot[0] = 0;  // not loaded into a sensor yet
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_initdata_seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  fd::sim::Config c;
  c.edition = fd::kEdition;
  c.start_unix = kSimStartUnix;
  c.start_state = fd::sim::StartState::Warm;
  c.fix_delay_s = 1;
  c.warm_fix_delay_s = 0;
  pc_reset();
  SimLink link(c);
  gps_sleep();
  if (gps_open() != 0 || gps_comm_open(2) < 0) return 1;
  hookTimerTick();
  if (gps_wake() != 0) return 1;

  GpsInitData init{};
  for (int i = 0; i < 200 && gps_capture_init_data(&init) != 0; ++i) link.step();
  if (!init.position_valid) return 1;
  if (!write(dir + "/position-and-time.dat", &init, sizeof init)) return 1;

  for (uint8_t sv = 1; sv <= kInitAlmanacSlots; ++sv)
    if (store_page(PAGE_ALMANAC, sv, init.almanac_pages[sv - 1])) init.almanac_mask |= 1u << (sv - 1);
  init.health_valid = store_page(PAGE_HEALTH, 0, init.health_page);
  init.ionosphere_valid = store_page(PAGE_IONOSPHERE, 0, init.ionosphere_page);
  init.utc_valid = store_page(PAGE_UTC, 0, init.utc_page);
  init.offset_hours = 2;
  init.offset_minutes = 30;
  init.offset_valid = 1;
  unhookTimerTick();
  gps_sleep();
  gps_comm_close();
  if (init.almanac_mask != 0xFFFFFFFFu || !init.health_valid || !init.utc_valid) return 1;
  return write(dir + "/complete.dat", &init, sizeof init) && write(dir + "/short.dat", &init, 1000) ? 0 : 1;
}
