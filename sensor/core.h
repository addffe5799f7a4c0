// Internal helpers of the library core.
#pragma once

#include <cstdint>

#include "drivers/comm.h"

// Interrupts disabled for the lifetime of the object (nests like saved flags).
class CriticalSection {
 public:
  CriticalSection() : flags_(gps_critical_enter()) {}
  ~CriticalSection() { gps_critical_leave(flags_); }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

 private:
  decltype(gps_critical_enter()) flags_;
};

// The awake flag (gps_wake / gps_sleep).
bool gps_is_awake();
