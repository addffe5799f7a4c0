// Times of fix in the sensor's own scale: a sensor stamps GPS time until its
// I/O options ask for UTC, and every format prints the UTC of the fix
// either way.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/console.h"
#include "tests/support/sensor_frames.h"
#include "tools/dump/dump_capture.h"

namespace {

using fdtest::frame;
using fdtest::put_be;

std::string output_of(const std::vector<uint8_t>& bytes, DumpFormat format) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  dump_capture_as(bytes.data(), bytes.size(), out, format);
  std::fclose(out);
  std::string result(text, size);
  std::free(text);
  return result;
}

std::vector<uint8_t> position_at(float time_of_fix) {
  std::vector<uint8_t> data;
  for (double v : {0.7, -1.5, 100.0, 0.0}) put_be(data, v);
  put_be(data, time_of_fix);
  return frame(0x84, data);
}

// GPS 446991.531 s of week 1406 with 14 s GPS-UTC: 04:09:37.531 UTC.
std::vector<uint8_t> time_packet() {
  std::vector<uint8_t> data;
  put_be(data, 446991.53125f);
  put_be<int16_t>(data, 1406);
  put_be(data, 14.0f);
  return frame(0x41, data);
}

TEST(DumpTimeScale, FixTimesFollowTheSensorsSetting) {
  pc_console_set_utf8(false);
  constexpr int kNoOptions = -1;
  struct Case {
    const char* legend;
    int timing;         // timing byte of a 0x55 ahead of the fix, or none
    float time_of_fix;  // as the packet carries it
    const char* utc;    // hh:mm:ss of the fix in UTC
  };
  const Case cases[] = {
      {"options say UTC (a driven start)", 0x03, 446978.0f, "04:09:38"},
      {"options say GPS time", 0x00, 446992.0f, "04:09:38"},
      {"no options: the fix agrees with GPS time", kNoOptions, 446992.0f, "04:09:38"},
      {"no options: the fix agrees with GPS time less the offset", kNoOptions, 446978.0f, "04:09:38"},
      {"the options hold whatever the fix agrees with", 0x03, 446992.0f, "04:09:52"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::vector<uint8_t> bytes;
    if (c.timing != kNoOptions) bytes = frame(0x55, {0x02, 0x02, static_cast<uint8_t>(c.timing), 0x00});
    const std::vector<uint8_t> time = time_packet(), fix = position_at(c.time_of_fix);
    bytes.insert(bytes.end(), time.begin(), time.end());
    bytes.insert(bytes.end(), fix.begin(), fix.end());
    const std::string iso = std::string("2006-12-22T") + c.utc + ".000Z";
    EXPECT_NE(output_of(bytes, DumpFormat::csv).find(iso + ",UTC,"), std::string::npos);
    EXPECT_NE(output_of(bytes, DumpFormat::json).find("\"time\":\"" + iso + "\",\"time_scale\":\"UTC\""),
              std::string::npos);
    EXPECT_NE(output_of(bytes, DumpFormat::gpx).find("<time>" + iso + "</time>"), std::string::npos);
    const std::string text = output_of(bytes, DumpFormat::text);
    EXPECT_NE(text.find(std::string("UTC TOF: FRI ") + c.utc + ".000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("m at " + iso + "\n"), std::string::npos) << text;
  }
}

// Before any offset is known a GPS-stamped fix says so rather than pass
// for UTC.
TEST(DumpTimeScale, GpsTimeWithoutAnOffsetIsLabelledGps) {
  pc_console_set_utf8(false);
  const std::string text = output_of(position_at(446992.0f), DumpFormat::text);
  EXPECT_NE(text.find("GPS TOF: FRI 04:09:52.000\n"), std::string::npos) << text;
}

}  // namespace

// Before the first leap second an offset of 0 is a real one: the fix's time
// is UTC, and its scale must say so wherever the time carries its Z.
TEST(DumpTimeScale, AZeroOffsetOf1980LabelsTheFixUtc) {
  pc_console_set_utf8(false);
  std::vector<uint8_t> data;
  put_be(data, 561618.0f);  // Saturday 1980-01-12 12:00:18
  put_be<int16_t>(data, 0);
  put_be(data, 0.0f);
  std::vector<uint8_t> bytes = frame(0x41, data);
  const std::vector<uint8_t> fix = position_at(561618.0f);
  bytes.insert(bytes.end(), fix.begin(), fix.end());
  const std::string iso = "1980-01-12T12:00:18.000Z";
  EXPECT_NE(output_of(bytes, DumpFormat::csv).find(iso + ",UTC,"), std::string::npos)
      << output_of(bytes, DumpFormat::csv);
  EXPECT_NE(output_of(bytes, DumpFormat::json).find("\"time\":\"" + iso + "\",\"time_scale\":\"UTC\""),
            std::string::npos)
      << output_of(bytes, DumpFormat::json);
  EXPECT_NE(output_of(bytes, DumpFormat::gpx).find("<time>" + iso + "</time>"), std::string::npos);
}
