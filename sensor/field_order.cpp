/*
 * Converts each run's fields in place, integers through a local copy and floats and doubles by
 * direct calls.
 */
#include "sensor/field_order.h"

#include <cstring>

#include "sensor/wire.h"

void gps_order_fields(uint8_t* record, std::span<const FieldRun> fields) {
  for (const FieldRun& run : fields) {
    // The low nibble is the stride: 0x84 gives 4, so longs step like floats while the switch still
    // separates them.
    const int width = run.width & 0x0F;
    for (int k = 0; k < run.count; ++k) {
      uint8_t* p = record + run.offset + width * k;
      switch (run.width) {
        case 2: {
          uint16_t v;
          std::memcpy(&v, p, 2);
          v = gps_order16(v);
          std::memcpy(p, &v, 2);
          break;
        }
        case kFieldLong: {
          uint32_t v;
          std::memcpy(&v, p, 4);
          v = gps_order32(v);
          std::memcpy(p, &v, 4);
          break;
        }
        case 4: gps_order4(p, p); break;
        case 8: gps_order8(p, p); break;
        default: break;
      }
    }
  }
}
