// The initialization data file as the program reads it at start-up: the
// input is the file, which SensorStartup::startSensor reads and hands to the
// initialization sequence against the simulated sensor (in process, on the
// program's own thread), and which stopSensor writes back. Two bytes of the
// record's unused tail, which the program keeps but never reads, choose the
// sensor's state and the start options, so the corpus reaches each branch
// of the sequence. Checked on every input:
// - start-up ends with 0 or an error code, with "Done!" exactly when 0;
// - a whole file is taken byte for byte, except that the operation byte of
//   a page that was loaded becomes 2; a short one is taken as holding
//   nothing valid, with a message saying so;
// - the sensor is given only pages marked valid, each as stored;
// - what stopSensor writes reads back as the record, unused tail included.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup/startup.h"
#include "fuzz/common/fuzz_target.h"
#include "fuzz/common/scratch_dir.h"
#include "platform/pc/pc.h"
#include "platform/host/pc_clock.h"
#include "sensor/init_data.h"
#include "sensor/library.h"
#include "tests/startup/sim_link.h"

namespace {

constexpr size_t kChoice = offsetof(GpsInitData, unused);

struct Choice {
  fd::sim::Config sim;
  bool full_init;
  bool offset_given;
};

Choice choose(const uint8_t* data, size_t size) {
  const uint8_t a = size > kChoice ? data[kChoice] : 0;
  const uint8_t b = size > kChoice + 1 ? data[kChoice + 1] : 0;
  Choice c{};
  c.sim.edition = fd::kEdition;
  c.sim.start_unix = kSimStartUnix;
  c.sim.start_state = a & 1 ? fd::sim::StartState::Warm : fd::sim::StartState::Cold;
  if (a & 2) c.sim.fix_delay_s = c.sim.warm_fix_delay_s = 0;  // computing fixes already
  c.sim.refuse_time = (a & 4) != 0;
  c.full_init = (b & 1) == 0;
  c.offset_given = (b & 2) != 0;
  return c;
}

// The file lives in a folder of this process's own, emptied before each
// input (the program keeps a wrong-sized file beside it under another name).
std::string file_path() { return fuzz::scratch_dir() + "/gpsinit.dat"; }

// The page places of the record, with their validity.
struct Place {
  size_t offset;
  bool valid;
};
std::vector<Place> places(const GpsInitData& r) {
  std::vector<Place> p;
  for (int k = 0; k < kInitAlmanacSlots; ++k)
    p.push_back({offsetof(GpsInitData, almanac_pages) + size_t(k) * kInitPageSlotSize, ((r.almanac_mask >> k) & 1) != 0});
  p.push_back({offsetof(GpsInitData, health_page), r.health_valid != 0});
  p.push_back({offsetof(GpsInitData, ionosphere_page), r.ionosphere_valid != 0});
  p.push_back({offsetof(GpsInitData, utc_page), r.utc_valid != 0});
  return p;
}

void no_wait(int, const std::atomic<bool>&) {}
void no_key() {}

}  // namespace

std::span<const uint8_t> fuzz_hint_bytes() {
  static const uint8_t hints[] = {0, 1, 2, 3, 4, 5, 0xFF, 0x42, 0x46, 0x10};
  return hints;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Choice choice = choose(data, size);
  fuzz::fresh_scratch_dir();
  FUZZ_CHECK(fuzz::write_file(file_path(), data, size));
  static FakePcClock clock(PcDateTime{2024, 6, 1, 14, 0, 0, 0});
  pc_reset();
  pc_clock_install(&clock);

  StartupOptions options;
  options.windowed = false;
  options.fullInit = choice.full_init;
  options.offsetGiven = choice.offset_given;
  options.offsetHours = -5;
  options.offsetMinutes = 45;
  std::snprintf(options.initFilePath, sizeof options.initFilePath, "%s", file_path().c_str());
  char* said = nullptr;
  size_t said_size = 0;
  StartupConsole console;
  console.out = open_memstream(&said, &said_size);
  console.err = console.out;
  console.waitForKey = no_key;
  console.waitSeconds = no_wait;

  GpsInitData init{};
  int16_t status;
  std::vector<fd::sim::Packet> given;
  {
    SimLink link(choice.sim);
    SensorStartup startup(options, init, console);
    status = startup.startSensor();
    given = link.received();
    startup.stopSensor();
  }
  std::fflush(console.out);
  const std::string text(said, said_size);
  std::fclose(console.out);
  std::free(said);
  pc_clock_install(nullptr);

  if (std::getenv("FUZZ_INITDATA_SHOW")) {  // what start-up said and sent, to see what the corpus reaches
    std::fprintf(stderr, "%s[status %d, %zu packets to the sensor:", text.c_str(), status, given.size());
    for (const auto& p : given) std::fprintf(stderr, " %02X", p.id);
    std::fprintf(stderr, "]\n");
  }
  FUZZ_CHECK(status <= 0);
  FUZZ_CHECK((text.find("Done!") != std::string::npos) == (status == 0));
  GpsInitData file{};
  std::memcpy(&file, data, std::min(size, sizeof file));
  if (size < sizeof file) {
    FUZZ_CHECK(text.find("NOT correct!") != std::string::npos || size == 0);
    gps_clear_init_flags(&file);
    file.offset_valid = 0;
  }
  if (choice.offset_given) {
    file.offset_hours = options.offsetHours;
    file.offset_minutes = options.offsetMinutes;
    file.offset_valid = 1;
  }

  // Pages given to the sensor: marked valid, sent as stored, marked loaded.
  const std::vector<Place> stored = places(file);
  auto* taken = reinterpret_cast<uint8_t*>(&init);
  auto* read = reinterpret_cast<uint8_t*>(&file);
  for (const fd::sim::Packet& p : given) {
    if (p.id != 0x38 || p.data.empty() || p.data[0] != PAGE_OP_PAGE) continue;
    bool found = false;
    for (const Place& place : stored) {
      if (!place.valid || taken[place.offset] != PAGE_OP_PAGE) continue;
      found = found || (p.data.size() > 3 && p.data[1] == read[place.offset + 1] && p.data[2] == read[place.offset + 2]);
    }
    FUZZ_CHECK(found);
  }
  for (const Place& place : stored) {
    if (taken[place.offset] != read[place.offset]) FUZZ_CHECK(place.valid && taken[place.offset] == PAGE_OP_PAGE);
    read[place.offset] = taken[place.offset];
  }
  // Position and time are captured from the sensor at the stop; the rest is
  // as read.
  for (size_t i = 0; i < sizeof file; ++i) {
    const bool captured = (i >= offsetof(GpsInitData, last_latitude) && i < offsetof(GpsInitData, almanac_mask)) ||
                          i == offsetof(GpsInitData, position_valid) || i == offsetof(GpsInitData, time_valid);
    if (!captured) FUZZ_CHECK(taken[i] == read[i]);
  }
  const std::vector<uint8_t> written = fuzz::read_file(file_path(), kInitDataSize + 1);
  FUZZ_CHECK(written.size() == sizeof init && std::memcmp(written.data(), &init, sizeof init) == 0);
  return 0;
}
