// What the monitor window asks of the sensor library, as one interface, so
// the window's logic runs against the library in the program and against
// scripted answers in tests.
#pragma once

#include <atomic>
#include <cstdint>

#include "sensor/display_records.h"
#include "sensor/library.h"
#include "sensor/records.h"

namespace monitor {

struct HeardPackets;

// The pages of an almanac load.
enum class PageKind : uint8_t { kAlmanac, kUtc, kIonosphere, kHealth };

class MonitorSensor {
 public:
  virtual ~MonitorSensor() = default;

  // Standing hooks; each returns 0, or nonzero when it cannot be installed
  // (a second attempt in one run fails). The counter or mask is set to 0
  // first and then updated from the tick work.
  virtual int16_t hookPosition(uint16_t* counter) = 0;
  virtual int16_t hookVelocity(uint16_t* counter) = 0;
  virtual int16_t hookAlmanac(uint32_t* svMask) = 0;  // edition 1.08

  // Latest copies; true when read (the record is untouched otherwise).
  virtual bool readSelection(SatelliteSelectionRecord* record) = 0;
  virtual bool readHealth(ReceiverHealthRecord* record) = 0;
  virtual bool readPosition(PositionDisplayRecord* record, const TimeOffset* offset) = 0;
  virtual bool readCourseSpeed(CourseSpeedRecord* record, const TimeOffset* offset) = 0;

  // The blocking machine status query: true when the sensor's almanac is
  // complete (false also when the query failed).
  virtual bool almanacOk() = 0;

  // Asynchronous queries: the request handle, or null when the request
  // cannot be made. The counter (or done flag) is cleared first and raised
  // from the tick work when the answer has been decoded into the record.
  virtual DataRequest* requestSignalLevels(SignalLevelsRecord* record, DataRequest* request,
                                           uint16_t* counter) = 0;
  virtual DataRequest* requestTracking(uint8_t sv, TrackingStatusRecord* record,
                                       DataRequest* request, uint16_t* counter) = 0;
  // `sv` only for kAlmanac; `slot` is a 70-byte page place.
  virtual DataRequest* requestPage(PageKind kind, uint8_t sv, uint8_t* slot, DataRequest* request,
                                   uint8_t* done) = 0;
  virtual void cancel(DataRequest* handle) = 0;
  // The line to the sensor: the complete packets received so far (of any
  // kind), and how many times the line came back after its device went away.
  virtual uint32_t packetCount() { return 0; }
  virtual uint32_t lineReopens() { return 0; }
  // Sets the sensor's I/O options again as the start-up does (after the
  // line came back the sensor may have started afresh); blocks until the
  // answer or its time-out.
  virtual void resendIoOptions() {}
  // For the details window. Latest copies of the time report and the
  // software version: true when read (the record is untouched otherwise).
  virtual bool readGpsTime(GpsTimeRecord*) { return false; }
  virtual bool readVersion(SoftwareVersionRecord*) { return false; }
  // The I/O options the sensor reported last, caught as they pass on the
  // line once watchIoOptions ran (0, or nonzero when it cannot watch);
  // askIoOptions asks the sensor for them (a bare request).
  virtual int16_t watchIoOptions() { return -1; }
  virtual bool readIoOptions(IoOptionsRecord*) { return false; }
  virtual void askIoOptions() {}
  // Takes the standing hooks out again (they cannot be installed anew): the
  // tick work runs on after the window has gone, until the shutdown.
  virtual void unhook() {}

  // Listen-only: watches the answers of the signal level, tracking status
  // and (edition 1.08) machine status queries as they pass on the line,
  // asking for nothing; the tick work keeps them in `heard`. 0, or nonzero
  // when they cannot be set up. takeHeard copies what is new into `to` and
  // clears what marks it new in `heard`.
  virtual int16_t watchPassing(HeardPackets*) { return -1; }
  // The family's other packets (extended fix, timing, 0x6C; edition 1.08)
  // into `heard`, in either mode. 0, or nonzero when not set up.
  virtual int16_t watchFamily(HeardPackets*) { return -1; }
  virtual void takeHeard(HeardPackets* heard, HeardPackets* to);

  // Reads and clears a counter, mask or flag the tick work raises; once it
  // returns nonzero, what the tick work wrote before raising it (the
  // decoded record or page) is visible to the caller.
  virtual uint16_t take(uint16_t* value) { return takeAtomic(value); }
  virtual uint8_t take(uint8_t* value) { return takeAtomic(value); }

 protected:
  template <typename T>
  static T takeAtomic(T* value) {
    return std::atomic_ref<T>(*value).exchange(0, std::memory_order_acq_rel);
  }
};

// The sensor library of this program (hook and request callbacks also wake
// the application's event loop).
MonitorSensor& librarySensor();

}  // namespace monitor
