// The almanac loader of the monitor window: once a minute it asks whether
// the sensor's almanac is complete and, when it is, reads the 32 almanac
// pages and the UTC, ionosphere and health pages one after the other into a
// working copy, checks that they fit together and stores them in the
// initialization data, which is written to its file at shutdown.
#pragma once

#include <cstdint>

#include "app/monitor/monitor_screen.h"
#include "app/monitor/monitor_sensor.h"
#include "sensor/init_data.h"
#include "sensor/library.h"
#include "sensor/records.h"

namespace monitor {

// The page type (PAGE_ALMANAC ...) of a page kind.
uint8_t pageTypeOf(PageKind kind);

class AlmanacLoader {
 public:
  // Requests made in one load: satellite 1 twice, 2 .. 32, UTC, ionosphere,
  // health.
  static constexpr int kLastIndex = 35;

  AlmanacLoader(MonitorSensor& sensor, MonitorOutput& out, GpsInitData& stored)
      : sensor_(sensor), out_(out), stored_(stored) {}
  ~AlmanacLoader() { sensor_.cancel(handle_); }  // its answer would land in this loader
  AlmanacLoader(const AlmanacLoader&) = delete;
  AlmanacLoader& operator=(const AlmanacLoader&) = delete;

  // Asks the sensor (when its answer is not known yet), shows it, and starts
  // a load when the almanac is complete and no load is running.
  void start();
  // One step on every idle call: when the page asked for has arrived, asks
  // for the next one, or completes the load after the health page.
  void pageStep();
  // Ends a running load without storing anything; the sensor is asked again
  // at the next start.
  void abort();

  bool loading() const { return loading_; }
  int pageIndex() const { return index_; }
  bool almanacComplete() const { return complete_; }
  // The working copy (its almanac part: pages, mask and the three flags).
  const GpsInitData& workingCopy() const { return work_; }

 private:
  uint8_t* almanacSlot(int k) { return work_.almanac_pages[k]; }
  // Asks for a page; its answer lands in `answer_` and goes to `slot` once
  // it has arrived and proved to be the page asked for.
  bool request(PageKind kind, uint8_t sv, uint8_t* slot);
  bool takeAnswer();
  // Ends the load and reports `pcText` in the error box.
  void fail(const char* pcText);
  void finish();
  void status(const std::string& text);

  MonitorSensor& sensor_;
  MonitorOutput& out_;
  GpsInitData& stored_;

  uint8_t index_ = 0;     // requests made in this load, 0 .. 35
  bool loading_ = false;
  uint8_t page_arrived_ = 0;  // raised from the tick work
  bool complete_ = false;     // cached answer of the sensor; false: ask again
  GpsInitData work_{};        // page area, page mask, three received flags
  DataRequest page_request_{};
  DataRequest* handle_ = nullptr;
  // The answer is received into a whole page, so a sensor that answers with
  // a longer page than the one asked for cannot write past a 70-byte place.
  SystemDataPage answer_{};
  uint8_t expected_type_ = 0;
  uint8_t expected_sv_ = 0;
  uint8_t* target_ = nullptr;
};

}  // namespace monitor
