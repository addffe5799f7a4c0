// The capture decoder over the real receiver recordings: the packet counts
// the recordings' notes give, and one report per packet of a reported kind.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/host/console.h"
#include "tools/dump/dump_capture.h"

namespace {

// Plays each recorded capture through the decoder in memory and checks the printed report by
// counting pieces of text. The helper here loads a recording, lets dump_capture write to a memory
// stream and hands back the text, with the packet total through the pointer. The test then looks
// up each expected piece with count_of, so a row in its table fixes how often something appears,
// not where.
std::string dump_file(const std::string& name, uint32_t* packets) {
  std::ifstream in(std::string(FIXDESK_SOURCE_DIR) + "/tests/data/captures/" + name, std::ios::binary);
  const std::vector<unsigned char> bytes(std::istreambuf_iterator<char>(in), {});
  EXPECT_FALSE(bytes.empty()) << name;
  char* text = nullptr;
  size_t size = 0;
  // The stream allocates and grows the buffer itself; text and size can be relied on only after a
  // flush or close, so the close has to come before the copy, and the buffer is the caller's to
  // free.
  std::FILE* out = open_memstream(&text, &size);
  *packets = dump_capture(bytes.data(), bytes.size(), out);
  std::fclose(out);
  std::string result(text, size);
  std::free(text);
  return result;
}

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  // The search resumes one character past the last hit, so overlapping matches would count too.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Dump, RealCaptures) {
  // With UTF-8 off the degree sign is the single byte 0xF8, which the expected position line
  // spells out.
  pc_console_set_utf8(false);
  struct Case {
    const char* file;
    std::map<std::string, int> lines;  // text -> times it appears
  };
  // A count of 0 demands that the text is absent. In timing-a the 118 packets of 0x8F split into
  // 59 primary and 59 supplemental reports. The literal is broken after \xF8 because the digits
  // that follow would otherwise be read as part of the escape.
  const Case cases[] = {
      {"field-moving-lla.bin",
       {{"0x84: 40\n", 1}, {"0x56: 41\n", 1}, {"0x41: 8\n", 1}, {"0x6D: 41\n", 1}, {"0x82: 41\n", 1},
        {"Pos: ", 40}, {"COG True: ", 41}, {"Mode: ", 41}, {"Status: ", 8},
        {"Pos: 20\xF8" "37.7075'N by 087\xF8 4.0535'W UTC TOF: FRI 04:09:34.000\n", 1}}},
      {"field-static-3d.bin",
       {{"0x5C: 105\n", 1}, {"0x6D: 50\n", 1}, {"0x8F: 39\n", 1}, {"Pos: ", 0}, {"extended fixes: 39\n", 1},
        {"Extended fix: latitude 53.538484415, longitude -113.498921525, height 679.149 m, velocity 0.000 0.000 "
         "0.000 m/s, week 1403, GPS-UTC 14 s, fix flags 0x14, SVs: 82 22 73 at 2006-11-26T06:58:13.000Z\n", 1}}},
      {"field-static.bin", {{"0x5C: 89\n", 1}, {"0x6D: 30\n", 1}, {"0x8F: 30\n", 1}}},
      {"field-2d-xyz.bin", {{"0x83: 30\n", 1}, {"0x5C: 60\n", 1}, {"Mode: Automatic 2D SVs:", 30}}},
      {"timing-a.bin",
       {{"packets: 118\n0x8F: 118\n", 1}, {"Mode: ", 0}, {"primary timing: 59\nsupplemental timing: 59\n", 1},
        {"Primary timing: week 2076, 239909 s, GPS-UTC 18 s, flags 0x00, 2019-10-22 18:38:29 GPS at "
         "2019-10-22T18:38:11.000Z\n", 1},
        {"Supplemental timing: mode 7 (over-determined clock), survey 100 %, critical alarms 0x0000, minor alarms "
         "0x0000, PPS offset 0.990 ns, clock offset 15.283 ppb, DAC 0 (0.000000 V), 30.04 C, latitude 41.339506891, "
         "longitude -75.705935988, height 210.604 m at 2019-10-22T18:38:11.000Z\n", 1}}},
      {"timing-b.bin", {{"0x8F: 60\n", 1}, {"Mode: ", 5}, {"Status: DOING_FIXES_CLOCK\n", 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    uint32_t packets = 0;
    const std::string text = dump_file(c.file, &packets);
    // The returned total must agree with the printed one; the closing newline keeps 11 from
    // matching 118.
    EXPECT_EQ(count_of(text, "packets: " + std::to_string(packets) + "\n"), 1);
    for (const auto& [line, times] : c.lines) EXPECT_EQ(count_of(text, line), times) << line;
  }
}

}  // namespace
