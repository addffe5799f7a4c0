// A scripted sensor and a recording screen for the monitor window's logic:
// requests are recorded, answers are delivered by the test, and everything
// the logic writes lands in a cell grid the test reads back.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "app/monitor/monitor_screen.h"
#include "app/monitor/monitor_sensor.h"

namespace monitor_test {

using monitor::PageKind;

struct PageRequest {
  PageKind kind;
  uint8_t sv;
};

class FakeSensor : public monitor::MonitorSensor {
 public:
  // Hooks.
  int16_t hookResult[3] = {0, 0, 0};  // position, velocity, almanac
  int hooksInstalled = 0;
  uint16_t* positionCounter = nullptr;
  uint16_t* velocityCounter = nullptr;
  int16_t hookPosition(uint16_t* c) override { return hook(0, c, &positionCounter); }
  int16_t hookVelocity(uint16_t* c) override { return hook(1, c, &velocityCounter); }
  int16_t hookAlmanac(uint32_t* m) override {
    *m = 0;
    ++hooksInstalled;
    return hookResult[2];
  }

  // Latest copies: present when the pointer's flag is set.
  bool haveSelection = false, haveHealth = false, havePosition = false, haveVelocity = false;
  SatelliteSelectionRecord selection{};
  ReceiverHealthRecord health{};
  PositionDisplayRecord position{};
  CourseSpeedRecord courseSpeed{};
  TimeOffset lastOffset{};
  bool readSelection(SatelliteSelectionRecord* r) override { return copy(haveSelection, r, selection); }
  bool readHealth(ReceiverHealthRecord* r) override { return copy(haveHealth, r, health); }
  bool readPosition(PositionDisplayRecord* r, const TimeOffset* o) override {
    if (o) lastOffset = *o;
    return copy(havePosition, r, position);
  }
  bool readCourseSpeed(CourseSpeedRecord* r, const TimeOffset*) override {
    return copy(haveVelocity, r, courseSpeed);
  }

  bool almanacComplete = true;
  int almanacQueries = 0;
  bool almanacOk() override {
    ++almanacQueries;
    return almanacComplete;
  }

  // Asynchronous requests: the last one of each kind is kept for the answer.
  bool refuseRequests = false;
  int refuseAfter = -1;  // refuse the request with this 0-based number (page requests)
  std::vector<uint8_t> trackingAsked;
  int levelRequests = 0;
  SignalLevelsRecord* levels = nullptr;
  uint16_t* levelCounter = nullptr;
  TrackingStatusRecord* tracking = nullptr;
  uint16_t* trackingCounter = nullptr;
  std::vector<PageRequest> pagesAsked;
  uint8_t* pageBuffer = nullptr;
  uint8_t* pageDone = nullptr;
  std::vector<DataRequest*> cancelled;

  DataRequest* requestSignalLevels(SignalLevelsRecord* record, DataRequest* request,
                                   uint16_t* counter) override {
    if (refuseRequests) return nullptr;
    ++levelRequests;
    levels = record;
    levelCounter = counter;
    *counter = 0;
    return request;
  }
  DataRequest* requestTracking(uint8_t sv, TrackingStatusRecord* record, DataRequest* request,
                               uint16_t* counter) override {
    if (refuseRequests || sv < 1 || sv > 32) return nullptr;
    trackingAsked.push_back(sv);
    tracking = record;
    trackingCounter = counter;
    *counter = 0;
    record->sv = sv;
    return request;
  }
  DataRequest* requestPage(PageKind kind, uint8_t sv, uint8_t* slot, DataRequest* request,
                           uint8_t* done) override {
    if (refuseRequests || static_cast<int>(pagesAsked.size()) == refuseAfter) return nullptr;
    pagesAsked.push_back({kind, sv});
    pageBuffer = slot;
    pageDone = done;
    *done = 0;
    return request;
  }
  void cancel(DataRequest* handle) override {
    if (handle) cancelled.push_back(handle);
  }

  // The line: packets so far, times it came back, I/O options sent again.
  uint32_t packets = 0;
  uint32_t reopens = 0;
  int ioOptionsResent = 0;
  uint32_t packetCount() override { return packets; }
  uint32_t lineReopens() override { return reopens; }
  void resendIoOptions() override { ++ioOptionsResent; }

  // ---- answers -----------------------------------------------------------------
  void deliverLevels(const std::vector<uint8_t>& svs) {
    levels->count = static_cast<uint8_t>(svs.size());
    for (std::size_t i = 0; i < svs.size() && i < std::size(levels->entry); ++i)
      levels->entry[i] = {svs[i], 40.0f + static_cast<float>(i)};
    ++*levelCounter;
  }
  void deliverTracking(float elevationRadians, float level) {
    tracking->elevation = elevationRadians;
    tracking->signal_level = level;
    ++*trackingCounter;
  }
  // A whole page (header and body) into the buffer asked for.
  void deliverPage(const uint8_t* page, int length) {
    std::memcpy(pageBuffer, page, length);
    *pageDone = 1;
  }

 private:
  int16_t hook(int i, uint16_t* c, uint16_t** keep) {
    *c = 0;
    *keep = c;
    ++hooksInstalled;
    return hookResult[i];
  }
  template <typename T>
  static bool copy(bool have, T* to, const T& from) {
    if (have) *to = from;
    return have;
  }
};

// Everything written, on a grid, plus the error boxes and the status texts
// in the order written.
class RecordingScreen : public monitor::MonitorOutput {
 public:
  monitor::WindowCells cells;
  std::vector<std::string> errors;
  std::vector<monitor::ScreenText> writes;

  void write(const monitor::ScreenText& t) override {
    writes.push_back(t);
    cells.put(t);
  }
  void errorBox(std::string_view text) override { errors.emplace_back(text); }
  void put(const monitor::ScreenTexts& texts) { cells.put(texts); }
  // The texts written at `at`, in order.
  std::vector<std::string> writesAt(tv::TPoint at) const {
    std::vector<std::string> out;
    for (const auto& w : writes)
      if (w.at == at) out.push_back(w.text);
    return out;
  }
};

}  // namespace monitor_test
