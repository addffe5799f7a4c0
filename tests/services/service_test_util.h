// Shared helpers of the service and report tests: the library over the
// core tests' in-process link, packets built by value in wire order, the
// frames the library sent, and answers fed back while a request waits.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "sensor/convert.h"
#include "sensor/library.h"
#include "sensor/records.h"
#include "tests/codecs/codec_test_util.h"
#include "tests/sensor_core/fake_comm.h"

namespace service_test {

using codec_test::Bytes;
using codec_test::put_double;
using codec_test::put_float;
using codec_test::put_short;

struct Frame {
  uint8_t id;
  Bytes data;
  bool operator==(const Frame&) const = default;
};

// The frames in a stream of sent bytes (DLE id data DLE ETX, DLE doubled).
inline std::vector<Frame> unframe(const Bytes& sent) {
  std::vector<Frame> out;
  size_t i = 0;
  while (i + 1 < sent.size()) {
    EXPECT_EQ(sent[i], 0x10) << "frame start at " << i;
    Frame f{sent[i + 1], {}};
    i += 2;
    while (i < sent.size()) {
      if (sent[i] == 0x10 && i + 1 < sent.size() && sent[i + 1] == 0x10) {
        f.data.push_back(0x10);
        i += 2;
      } else if (sent[i] == 0x10) {
        i += 2;  // DLE ETX
        break;
      } else {
        f.data.push_back(sent[i++]);
      }
    }
    out.push_back(std::move(f));
  }
  return out;
}

inline std::vector<Frame> sent_frames() { return unframe(fake_comm::take_sent()); }

inline void feed_packet(uint8_t id, const Bytes& data) { feed(frame(id, data)); }

// Feeds `id`/`data` at the first tick of the next wait.
inline void answer_on_tick(uint8_t id, Bytes data) {
  auto done = std::make_shared<bool>(false);
  fake_comm::set_tick_work([id, data = std::move(data), done] {
    if (*done) return;
    *done = true;
    feed_packet(id, data);
  });
}

// ---- packets by value ---------------------------------------------------------
inline Bytes position_data(double lat_deg, double lon_deg, double alt, float tof) {
  Bytes b(36);
  put_double(b, 0, lat_deg * GPS_RAD_PER_DEG);
  put_double(b, 8, lon_deg * GPS_RAD_PER_DEG);
  put_double(b, 16, alt);
  put_float(b, 32, tof);
  return b;
}

inline Bytes velocity_data(float east, float north, float tof) {
  Bytes b(20);
  put_float(b, 0, east);
  put_float(b, 4, north);
  put_float(b, 16, tof);
  return b;
}

inline Bytes time_data(float tow, int16_t week, float utc_offset) {
  Bytes b(10);
  put_float(b, 0, tow);
  put_short(b, 4, week);
  put_float(b, 6, utc_offset);
  return b;
}

// A satellite selection as this edition's sensor sends it: 0x6D (32 bytes)
// or, in edition 1.06, 0x44 (21 bytes, exactly four SVs).
struct Selection {
  uint8_t mode;
  float dop[4];
  std::vector<uint8_t> svs;
};
inline std::pair<uint8_t, Bytes> selection_packet(const Selection& s) {
  const bool old = fd::kEdition106;
  Bytes b(old ? 21 : 32);
  b[0] = s.mode;
  const size_t dops = old ? 5 : 1, svs = old ? 1 : 17;
  for (int i = 0; i < 4; ++i) put_float(b, dops + 4 * i, s.dop[i]);
  for (size_t i = 0; i < s.svs.size(); ++i) b[svs + i] = s.svs[i];
  return {old ? 0x44 : 0x6D, b};
}

// A system data page answer (operation 2) of `type` for `sv`, body zero.
inline Bytes page_data(uint8_t type, uint8_t sv) {
  Bytes b(page_length(type));
  b[0] = PAGE_OP_PAGE;
  b[1] = type;
  b[2] = sv;
  b[3] = static_cast<uint8_t>(page_body_length(type));
  return b;
}

// ---- receiver configuration answers ------------------------------------------
// The answer 0x72 as the sensor sends it: the filter setting with its
// single bytes widened to shorts (wire order).
Bytes filter_answer(const std::array<int16_t, 5>& wide) {
  Bytes b(31);
  b[0] = 7;
  put_float(b, 1, 1.5f);
  for (int i = 0; i < 4; ++i) put_short(b, 5 + 2 * i, wide[i]);
  put_float(b, 13, 2.0f);
  put_float(b, 17, -3.0f);
  put_float(b, 21, 4.0f);
  put_float(b, 25, 0.5f);
  put_short(b, 29, wide[4]);
  return b;
}

// Answers every request sent while a blocking query waits from `answers`.
void answer_from(const std::map<uint8_t, std::pair<uint8_t, Bytes>>& answers, std::vector<Frame>* asked) {
  fake_comm::set_tick_work([answers, asked] {
    for (Frame& f : sent_frames()) {
      asked->push_back(f);
      const auto& [id, data] = answers.at(f.id);
      feed_packet(id, data);
    }
  });
}

// The library awake over the fake link, nothing sent yet; a course memory
// for the reads.
class ServicesTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    fake_comm::take_sent();
  }
  CourseMemory course;
};

// Success of a read in either edition's form (status or record pointer).
template <typename R>
bool succeeded(R result) {
  if constexpr (std::is_pointer_v<R>) {
    return result != nullptr;
  } else {
    return result == 0;
  }
}

}  // namespace service_test
