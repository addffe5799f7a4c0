// Byte-order conversion of a record's multi-byte fields, described as runs of
// equal fields so the layout tables read like the packet tables.
#pragma once

#include <cstdint>
#include <span>

struct FieldRun {
  uint8_t offset;  // of the first field, from the start of the record
  uint8_t width;   // 2 short, 4 float, 8 double; 0x84 long (32-bit integer)
  uint8_t count;   // fields of this kind back to back
};

inline constexpr uint8_t kFieldLong = 0x84;

constexpr FieldRun shorts(uint8_t offset, uint8_t count = 1) { return {offset, 2, count}; }
constexpr FieldRun longs(uint8_t offset, uint8_t count = 1) { return {offset, kFieldLong, count}; }
constexpr FieldRun floats(uint8_t offset, uint8_t count = 1) { return {offset, 4, count}; }
constexpr FieldRun doubles(uint8_t offset, uint8_t count = 1) { return {offset, 8, count}; }

// A record: its size and its multi-byte fields.
struct RecordLayout {
  int16_t size;
  std::span<const FieldRun> fields;
};

// The end of the last field of `layout` (for static checks against its size).
constexpr int layout_extent(std::span<const FieldRun> fields) {
  int end = 0;
  for (const FieldRun& run : fields) {
    const int width = run.width & 0x0F;
    const int last = run.offset + width * run.count;
    end = last > end ? last : end;
  }
  return end;
}

// Converts every field of `fields` in place, wire <-> host.
void gps_order_fields(uint8_t* record, std::span<const FieldRun> fields);
