#include "tools/dump/dump_capture.h"

#include <array>

#include "sensor/library.h"
#include "sensor/reports.h"

namespace {

int16_t print_position(std::FILE* out) { return gps_print_position_to(out, nullptr); }
int16_t print_course_speed(std::FILE* out) { return gps_print_course_speed_to(out, nullptr); }

// The report that fits each packet id.
struct Report {
  uint8_t id;
  int16_t (*print)(std::FILE* out);
};
constexpr Report kReports[] = {
    {0x84, print_position},        // position, latitude/longitude/altitude
    {0x56, print_course_speed},    // velocity
    {0x6D, gps_print_selection_to},  // satellite selection
    {0x44, gps_print_selection_to},  // satellite selection, older layout
    {0x46, gps_print_status_to},     // receiver health
};

void report(uint8_t id, std::FILE* out) {
  for (const Report& r : kReports) {
    if (r.id == id) r.print(out);
  }
}

}  // namespace

uint32_t dump_capture(const uint8_t* data, std::size_t size, std::FILE* out) {
  gps_sleep();
  gps_open();
  gps_wake();
  std::array<uint32_t, 256> per_id{};
  uint32_t seen = gps_packet_count();
  for (std::size_t i = 0; i < size; ++i) {
    gps_receive_byte(data[i]);  // never busy here: nothing else feeds the library
    const uint32_t count = gps_packet_count();
    if (count == seen) continue;
    seen = count;
    const uint8_t id = gps_last_packet_id();
    ++per_id[id];
    report(id, out);
  }
  std::fprintf(out, "packets: %lu\n", static_cast<unsigned long>(seen));
  for (int id = 0; id < 256; ++id) {
    if (per_id[id]) std::fprintf(out, "0x%02X: %lu\n", id, static_cast<unsigned long>(per_id[id]));
  }
  gps_sleep();
  return seen;
}
