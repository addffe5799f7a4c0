// The capture decoder's own pieces: week resolution and ISO dates, X/Y/Z to
// latitude/longitude, and one line per packet kind the library decodes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/console.h"
#include "tests/support/sensor_frames.h"
#include "tools/dump/clock.h"
#include "tools/dump/dump_capture.h"
#include "tools/dump/geodetic.h"
#include "tools/dump/input.h"

namespace {

using fdtest::frame;
using fdtest::put_be;

// A week of 1024 or more is taken as full. A smaller one may have lost multiples of 1024, and the
// GPS-UTC offset, which grew with each leap second, tells which era it belongs to.
TEST(DumpClock, ResolvesTheWeek) {
  struct Case {
    const char* legend;
    int16_t week;
    float offset;
    int32_t full;
  };
  // With 14 s, 382 becomes 382 + 1024 = 1406. With 18 s, 29 becomes 29 + 2048 = 2077. An offset
  // that fits no era leaves only the distance to the reference week.
  const Case cases[] = {
      {"a full week is kept", 1406, 14.0f, 1406},
      {"a full week is kept whatever the offset", 2077, 3.0f, 2077},
      {"14 s: the era of 2006-2008", 1406 - 1024, 14.0f, 1406},
      {"18 s: 2017 on, nearest 2024", 2077 - 2048, 18.0f, 2077},
      {"13 s: 1999-2005", 1000, 13.0f, 1000},
      {"10 s: 1994-1995", 780, 10.0f, 780},
      {"0 s after 1981 says nothing: nearest 2024", 300, 0.0f, 2348},
      {"a fraction of a second says nothing", 382, 14.5f, 2430},
      {"an offset no date had: nearest 2024", 382, 40.0f, 2430},
  };
  for (const Case& c : cases) EXPECT_EQ(dump_resolve_week(c.week, c.offset), c.full) << c.legend;
  // The rows marked nearest 2024 depend on this value: for 300 the candidates 1324 and 2348 lie
  // 971 and 53 weeks away, so 2348 wins. Moving the reference can change those rows.
  EXPECT_EQ(dump_reference_week(), 2295);  // 2024-01-01 lies in GPS week 2295
}

// Drops the success flag; a failed conversion shows as an empty string, since the buffer is
// cleared then.
std::string iso(const DumpClock& clock, double tow) {
  char out[40];
  dump_clock_iso(clock, tow, out, sizeof out);
  return out;
}

// One clock goes through all the steps, and each update replaces the time that later conversions
// are measured against, so the order of the steps matters.
TEST(DumpClock, IsoDatesInTheStreamsTimeScale) {
  DumpClock clock;
  EXPECT_STREQ(dump_clock_scale(clock), "unknown");
  // Filled beforehand to prove that a failed call empties the buffer and leaves no old text in it.
  char out[40] = "x";
  EXPECT_FALSE(dump_clock_iso(clock, 10.0, out, sizeof out));
  EXPECT_STREQ(out, "");

  dump_clock_update(&clock, GpsTimeRecord{446991.53125f, 1406, 14.0f});
  EXPECT_STREQ(dump_clock_scale(clock), "UTC");
  // 446988 - 14 = 446974 s, which is five days and 4:09:34 into the week that began on Sunday, 17
  // December.
  EXPECT_EQ(iso(clock, 446988.0), "2006-12-22T04:09:34.000Z");
  // The fraction is 17/32, which a float of this size holds exactly, so the milliseconds are
  // certain.
  EXPECT_EQ(iso(clock, 446991.53125), "2006-12-22T04:09:37.531Z");
  // A time of fix just after the time packet's week ended, and one of the
  // week before a time packet early in its week.
  EXPECT_EQ(iso(clock, 5.0), "2006-12-23T23:59:51.000Z");
  // Now the time packet is 20 s into its week, and 604790 is nearer as 30 s before it than as
  // almost a week after.
  dump_clock_update(&clock, GpsTimeRecord{20.0f, 1406, 14.0f});
  EXPECT_EQ(iso(clock, 604790.0), "2006-12-16T23:59:36.000Z");

  // Valid times run from 0 up to but not including 604800. NaN fails every comparison, so a range
  // check has to be written to refuse it.
  for (double bad : {-1.0, 604800.0, 1e12, double(NAN)}) EXPECT_FALSE(dump_clock_iso(clock, bad, out, sizeof out)) << bad;

  // No offset yet: GPS time, no zone designator.
  dump_clock_update(&clock, GpsTimeRecord{446991.53125f, 1406, 0.0f});
  EXPECT_STREQ(dump_clock_scale(clock), "GPS");
  // Rounding to milliseconds would give 60.000 here; the text stays at 59.999 and the minute does
  // not change.
  EXPECT_EQ(iso(clock, 446988.0), "2006-12-22T04:09:48.000");
  // Seconds never show as 60.
  EXPECT_EQ(iso(clock, 59.9996), "2006-12-24T00:00:59.999");
}

// The first three cases use the WGS 84 semi-axes, so the expected heights can be read off
// directly. Longitude runs from -180 up to but not including 180, which is why the date line comes
// out negative.
TEST(DumpGeodetic, XyzToLatitudeLongitudeHeight) {
  struct Case {
    const char* legend;
    double x, y, z;
    double lat, lon, height;
  };
  const Case cases[] = {
      {"equator, prime meridian", 6378137.0, 0, 0, 0, 0, 0},
      {"equator, 90 E, 100 m up", 0, 6378237.0, 0, 0, 90, 100},
      {"north pole", 0, 0, 6356752.314245, 90, 0, 0},
      {"date line is -180", -6378137.0, 0, 0, 0, -180, 0},
      // 45 N 45 W at 0 m: N = a / sqrt(1 - e2 / 2).
      {"45 N 45 W", 3194419.145, -3194419.145, 4487348.409, 45, -45, 0},
  };
  for (const Case& c : cases) {
    Geodetic g;
    ASSERT_TRUE(dump_xyz_to_geodetic(c.x, c.y, c.z, &g)) << c.legend;
    // 1e-7 degrees is about a centimetre on the ground; the 45 degree case gives its coordinates
    // to the millimetre, well within that.
    EXPECT_NEAR(g.latitude, c.lat, 1e-7) << c.legend;
    EXPECT_NEAR(g.longitude, c.lon, 1e-7) << c.legend;
    EXPECT_NEAR(g.height, c.height, 1e-3) << c.legend;
  }
  Geodetic g;
  // Ten metres from the earth's centre is refused like NaN, so callers must test the result before
  // they read the position.
  EXPECT_FALSE(dump_xyz_to_geodetic(0, 0, 10, &g));
  EXPECT_FALSE(dump_xyz_to_geodetic(NAN, 0, 0, &g));
}

// Starts from the opposite settings, since the function must clear what a device had before as
// well as set its own bits.
TEST(DumpLine, NineSixHundredEightOddOne) {
  termios t{};
  t.c_cflag = CSTOPB | CS7 | PARENB;  // whatever the device had
  t.c_lflag = ICANON | ECHO;
  dump_line_termios(&t);
  EXPECT_EQ(cfgetispeed(&t), B9600);
  EXPECT_EQ(cfgetospeed(&t), B9600);
  EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
  // CMSPAR is in the mask because together with PARODD it would turn odd parity into a constant
  // mark bit.
  EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), tcflag_t(PARENB | PARODD));
  EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
  // CLOCAL ignores the modem control lines and CREAD turns the receiver on; without canonical
  // mode, bytes arrive without waiting for a line end.
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
}

// The stream's buffer and size are valid only after a flush or close, so the file is closed before
// the text is copied. The buffer then belongs to the caller, who frees it.
std::string text_of(const std::vector<uint8_t>& bytes) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  dump_capture(bytes.data(), bytes.size(), out);
  std::fclose(out);
  std::string result(text, size);
  std::free(text);
  return result;
}

// Appends to a copy of `out`, so a packet's leading bytes can be passed in and the floats follow
// them.
std::vector<uint8_t> floats(std::initializer_list<float> values, std::vector<uint8_t> out = {}) {
  for (float v : values) put_be(out, v);
  return out;
}

TEST(DumpPackets, EveryKindTheLibraryDecodes) {
  pc_console_set_utf8(false);
  std::vector<uint8_t> time = floats({446991.53125f});
  put_be<int16_t>(time, 1406 - 1024);  // the week modulo 1024
  put_be(time, 14.0f);
  std::vector<uint8_t> xyz;
  for (double v : {6378137.0, 0.0, 0.0, 0.0}) put_be(xyz, v);
  put_be(xyz, 446988.0f);
  std::vector<uint8_t> health_page = {2, PAGE_HEALTH, 0, 37};
  // The length byte 37 covers these 35 bytes and the two of the week, which therefore has to be
  // appended after the resize.
  health_page.resize(4 + 35, 0);
  health_page[5] = 1;  // SV 1 unhealthy
  put_be<int16_t>(health_page, 1403);
  std::vector<uint8_t> raw = {7};
  raw = floats({1.5f, 40.25f, 100.0f, -2000.0f}, raw);
  put_be(raw, 446990.0);
  std::vector<uint8_t> tracking = {12, 0, 0, 0};
  tracking = floats({44.5f, 0.0f, 0.5235988f, 1.5707964f}, tracking);  // elevation 30, azimuth 90 degrees
  tracking.resize(24, 0);
  // The count comes first, then a satellite number before each level: 2, then 5 with 12.25 and 9
  // with 31.5.
  std::vector<uint8_t> levels = floats({12.25f}, {2, 5});
  levels.push_back(9);
  put_be(levels, 31.5f);
  // Here the number of satellites is a byte of its own after the four DOPs, followed by just that
  // many satellite numbers.
  std::vector<uint8_t> counted = floats({2.5f, 1.5f, 2.0f, 1.0f}, {0x04});
  counted.insert(counted.end(), {3, 3, 4, 5});
  struct Row {
    const char* legend;
    std::vector<uint8_t> bytes;
    // Searched for anywhere in the output. The rows for refused packets stop before the reason, so
    // its wording is left open.
    const char* expected;  // a line of the text output
  };
  const Row rows[] = {
      {"time, modulo-1024 week", frame(0x41, time),
       "GPS time: week 1406 (received 382), 446991.531 s, GPS-UTC 14 s = 2006-12-22T04:09:37.531Z\n"},
      {"X/Y/Z also as latitude/longitude", frame(0x83, xyz),
       "XYZ: 6378137.000 0.000 0.000 m = latitude 0.000000000, longitude 0.000000000, height 0.000 m at "
       "2006-12-22T04:09:34.000Z\n"},
      {"signal levels", frame(0x47, levels), "Signal levels: SV 5 12.25, SV 9 31.50\n"},
      {"no signal levels", frame(0x47, {0}), "Signal levels: none\n"},
      {"tracking", frame(0x5C, tracking), "Tracking: SV 12, signal level 44.50, elevation 30.0 deg, azimuth 90.0 deg\n"},
      {"machine status", frame(0x4B, {0x5A, 0x08, 0x01}), "Machine status: 0x5A 0x08 0x01, Almanac not OK\n"},
      {"software version", frame(0x45, {7, 1, 11, 20, 96, 7, 2, 11, 21, 96}),
       "Software version: 7 1 11 20 96 7 2 11 21 96\n"},
      {"I/O options", frame(0x55, {0x12, 0x02, 0x00, 0x01}), "I/O options: 0x12 0x02 0x00 0x01\n"},
      {"raw measurement", frame(0x5A, raw),
       "Raw: SV=7, SLen=1.500, SigLvl=40.250, CP=100.000, Dop=-2000.000, TOM=446990.000 at "
       "2006-12-22T04:09:36.000Z\n"},
      {"health page", frame(0x58, health_page), "System data page: health, SV 0, 37 bytes, week 1403, 31 healthy SVs\n"},
      {"page acknowledgement", frame(0x58, {3, PAGE_ALMANAC, 5}),
       "System data page: acknowledgement 3 of almanac page, SV 5\n"},
      {"page the decoder refuses", frame(0x58, {7, PAGE_ALMANAC, 5}), "Packet 0x58 not decoded: "},
      {"selection with a count", frame(0x6C, counted),
       "Selection: 3D, SVs: 3 4 5, PDOP 2.50 HDOP 1.50 VDOP 2.00 TDOP 1.00\n"},
      {"extended fix of a length neither 56 nor 64", frame(0x8F, std::vector<uint8_t>(60, 0x20)),
       "Packet 0x8F not decoded: "},
  };
  for (const Row& r : rows) {
    // A time packet goes ahead of each row's packet; it supplies the week and offset without which
    // a bare time of week could not become a date.
    std::vector<uint8_t> bytes = frame(0x41, time);
    bytes.insert(bytes.end(), r.bytes.begin(), r.bytes.end());
    const std::string text = text_of(bytes);
    EXPECT_NE(text.find(r.expected), std::string::npos) << r.legend << "\n" << text;
  }
}

}  // namespace
