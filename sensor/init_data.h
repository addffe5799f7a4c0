// The initialization data record: what the sensor needs for a fast first fix,
// kept between runs. The record is the content of the initialization data
// file byte for byte (2500 bytes, host byte order), read and written whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "sensor/library.h"
#include "sensor/records.h"

inline constexpr int kInitPageSlotSize = 70;  // one stored SystemDataPage place
inline constexpr int kInitAlmanacSlots = 32;  // SV 1..32
inline constexpr int kInitDataSize = 2500;

#pragma pack(push, 1)
struct GpsInitData {
  // Slot k holds the almanac page of SV k + 1 (a whole SystemDataPage).
  uint8_t almanac_pages[kInitAlmanacSlots][kInitPageSlotSize];
  uint8_t health_page[kInitPageSlotSize];      // page type 3, 41 bytes used
  uint8_t ionosphere_page[kInitPageSlotSize];  // page type 4, 44 bytes used
  uint8_t utc_page[kInitPageSlotSize];         // page type 5, 43 bytes used
  float last_latitude;                         // radians
  float last_longitude;                        // radians
  float last_altitude;                         // metres
  GpsTimeRecord last_gps_time;
  // The validity block (cleared by gps_clear_init_flags).
  uint32_t almanac_mask;  // bit k: almanac_pages[k] valid
  uint8_t health_valid;
  uint8_t ionosphere_valid;
  uint8_t utc_valid;
  uint8_t position_valid;  // last_latitude/longitude/altitude
  uint8_t time_valid;      // last_gps_time
  // The operator's local time offset (local = UTC + offset).
  int16_t offset_hours;
  int16_t offset_minutes;
  uint8_t offset_valid;
  uint8_t unused[14];  // kept as read from the file
};
#pragma pack(pop)

#define FD_INIT_PIN(f, off) static_assert(offsetof(GpsInitData, f) == (off), "GpsInitData." #f)
static_assert(sizeof(GpsInitData) == kInitDataSize);
FD_INIT_PIN(almanac_pages, 0);
FD_INIT_PIN(health_page, 2240);
FD_INIT_PIN(ionosphere_page, 2310);
FD_INIT_PIN(utc_page, 2380);
FD_INIT_PIN(last_latitude, 2450);
FD_INIT_PIN(last_longitude, 2454);
FD_INIT_PIN(last_altitude, 2458);
FD_INIT_PIN(last_gps_time, 2462);
FD_INIT_PIN(almanac_mask, 2472);
FD_INIT_PIN(health_valid, 2476);
FD_INIT_PIN(ionosphere_valid, 2477);
FD_INIT_PIN(utc_valid, 2478);
FD_INIT_PIN(position_valid, 2479);
FD_INIT_PIN(time_valid, 2480);
FD_INIT_PIN(offset_hours, 2481);
FD_INIT_PIN(offset_minutes, 2483);
FD_INIT_PIN(offset_valid, 2485);
FD_INIT_PIN(unused, 2486);
#undef FD_INIT_PIN

inline constexpr std::size_t kInitValidityOffset = offsetof(GpsInitData, almanac_mask);
inline constexpr std::size_t kInitValiditySize = 9;  // almanac_mask .. time_valid

// Clears the validity block (almanac_mask .. time_valid); pages, position,
// time and the offset keep their bytes but are no longer marked valid.
// A null pointer does nothing.
void gps_clear_init_flags(GpsInitData* init);

// Copies the latest position and GPS time held by the library into `init`
// and flags them. Returns the status of the GPS time copy, or:
// the position copy's error (GPS_ERR_NO_DATA when no fix was seen), `init`
// unchanged; GPS_ERR_NULL_RESULT for a null `init`. When the position was
// stored but the time was not, only position_valid is newly set (the time
// and its flag keep what they held).
GpsStatus gps_capture_init_data(GpsInitData* init);

// Prints which parts of `init` are valid (null: one line saying so), to the
// console (pc_printf) or to `out`.
void gps_print_init_summary(const GpsInitData* init);
void gps_print_init_summary_to(std::FILE* out, const GpsInitData* init);
