// The latest fix as the monitor's model holds it, for those above the model
// that only read it (the position log): a read-only view, so the values are
// changed by the model alone.
#pragma once

#include "sensor/display_records.h"

namespace monitor {

class FixView {
 public:
  // Null until the first position was read; then the one read last, its
  // time of fix already local.
  virtual const PositionDisplayRecord* position() const = 0;
  // No new position for a while (the sensor went quiet).
  virtual bool positionStale() const = 0;
  // All zero until the first velocity has been read.
  virtual const CourseSpeedRecord& lastCourseSpeed() const = 0;

 protected:
  ~FixView() = default;
};

}  // namespace monitor
