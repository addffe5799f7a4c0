/*
 * Fills, clears and prints the validity marks of the initialization data record, together with the
 * position and time they vouch for. Capturing asks the library first for the position and then for
 * the GPS time, and raises each flag only after its data has been stored. The summary relies on
 * the almanac mask and the flags alone and does not look into the pages. Reading or writing the
 * record's file is left to the callers.
 */
#include "sensor/init_data.h"

#include <cstdarg>
#include <cstring>

#include "platform/host/console.h"
#include "sensor/library.h"

namespace {

// The flag lines of the summary, in the order they are printed.
struct FlagLine {
  uint8_t GpsInitData::*flag;
  const char* text;
};
constexpr FlagLine kFlagLines[] = {
    {&GpsInitData::health_valid, "The Almanac Health Page is Available.\n"},
    {&GpsInitData::ionosphere_valid, "The Almanac Ionosphere Page is Available.\n"},
    {&GpsInitData::utc_valid, "The Almanac UTC Page is Available.\n"},
    {&GpsInitData::position_valid, "The last known position is stored.\n"},
    {&GpsInitData::time_valid, "The last known GPS time is stored.\n"},
    {&GpsInitData::offset_valid, "The application has stored a local time zone offset\n"},
};

// SV numbers stand three columns wide; a line holds up to column 49.
constexpr int kSummaryFirstColumn = 1;
// Each number moves the column by 3 from 1, so the 16th reaches 49 and still fits. The 17th would
// reach 52 and starts a new line at column 4; all 32 SVs thus fill two lines of 16.
constexpr int kSummaryLastColumn = 49;
constexpr int kSummaryNextLineColumn = 4;

}  // namespace

void gps_clear_init_flags(GpsInitData* init) {
  if (init == nullptr) return;
  // The nine bytes are the 4-byte mask and the five flags up to time_valid; offset_valid lies
  // beyond them and keeps its value.
  std::memset(reinterpret_cast<uint8_t*>(init) + kInitValidityOffset, 0, kInitValiditySize);
}

GpsStatus gps_capture_init_data(GpsInitData* init) {
  if (init == nullptr) return GPS_ERR_NULL_RESULT;
  PositionRecord position{};
  DataRequest request{};
  request.item = ITEM_POSITION_LLA;
  request.result = &position;
  GpsStatus status = gps_get_data(&request);
  if (status != 0) return status;
  init->last_latitude = static_cast<float>(position.latitude);
  init->last_longitude = static_cast<float>(position.longitude);
  init->last_altitude = static_cast<float>(position.altitude);
  init->position_valid = 1;

  // Starts from an empty request so that nothing left from the position copy carries over.
  request = DataRequest{};
  request.item = ITEM_GPS_TIME;
  request.result = &init->last_gps_time;
  status = gps_get_data(&request);
  if (status == 0) init->time_valid = 1;
  return status;
}

void gps_print_init_summary_to(std::FILE* out, const GpsInitData* init) {
  if (init == nullptr) {
    pc_fprintf(out, "No initialization data space was provided, none will be saved.\n");
    return;
  }
  pc_fprintf(out, "The following items are valid in the initialization data field:\n");
  const uint32_t mask = init->almanac_mask;
  if (mask != 0) {
    pc_fprintf(out, "The Following SV Almanac Pages are available: (%08lX)\n",
        static_cast<unsigned long>(mask));
    int column = kSummaryFirstColumn;
    for (int k = 0; k < kInitAlmanacSlots; ++k) {
      if (!(mask & (uint32_t{1} << k))) continue;
      column += 3;
      if (column > kSummaryLastColumn) {
        pc_fprintf(out, "\n");
        column = kSummaryNextLineColumn;
      }
      pc_fprintf(out, "%02d ", k + 1);
    }
    pc_fprintf(out, "\n");
  } else {
    pc_fprintf(out, "No SV Almanac Pages are available.\n");
  }
  for (const FlagLine& line : kFlagLines) {
    if (init->*line.flag) pc_fprintf(out, "%s", line.text);
  }
}

void gps_print_init_summary(const GpsInitData* init) { gps_print_init_summary_to(stdout, init); }
