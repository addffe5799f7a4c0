// What the delivery tests share: requests whose callbacks note, in order, the
// tags of the requests they ran for.
#pragma once

#include <string>

#include "sensor/records.h"
#include "tests/sensor_core/fake_comm.h"

namespace delivery_fixture {

// Records the order in which callbacks ran, by the requests' user tags.
inline std::string journal;
inline void note(GpsStatus status, void*, int16_t, DataRequest* r) {
  journal += static_cast<const char*>(r->user);
  journal += status == 0 ? "" : "!";
  journal += ' ';
}

struct Request {
  DataRequest r{};
  uint8_t result[260]{};
  Request(int16_t item, const char* tag, bool with_result = true) {
    r.item = item;
    r.user = const_cast<char*>(tag);
    r.callback = note;
    r.result = with_result ? result : nullptr;
  }
};

class DeliveryTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    journal.clear();
  }
};

}  // namespace delivery_fixture
