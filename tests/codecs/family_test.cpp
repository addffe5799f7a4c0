// The family's other packets: decode rows (the real receivers' first
// packets among them), what they say, and the watch that hands them over.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "codec_test_util.h"
#include "sensor/convert.h"
#include "sensor/family.h"
#include "tests/support/sensor_frames.h"

using namespace codec_test;

namespace {

// Packets of a capture file: id followed by the unstuffed data.
std::vector<Bytes> capture_packets(const char* name) {
  // A file that cannot be opened reads as empty and yields no packets; first_of then reports the
  // failure.
  std::ifstream in(std::string(FIXDESK_SOURCE_DIR) + "/tests/data/captures/" + name, std::ios::binary);
  const Bytes b(std::istreambuf_iterator<char>(in), {});
  std::vector<Bytes> out;
  Bytes cur;
  bool inside = false;
  // The loop stops one byte early because a 0x10 is judged by the byte after it. A packet whose
  // end is cut off by the end of the file is dropped.
  for (size_t i = 0; i + 1 < b.size(); ++i) {
    if (b[i] != 0x10) {
      if (inside) cur.push_back(b[i]);
      continue;
    }
    const uint8_t next = b[i + 1];
    // Both bytes of the pair are consumed here, so the second 0x10 of a doubled one is not taken
    // for the start of another pair. For example, 10 8F 20 10 10 05 10 03 gives the packet 8F 20
    // 10 05.
    ++i;
    if (inside && next == 0x10) cur.push_back(0x10);
    else if (inside && next == 0x03) out.push_back(cur), inside = false;
    else if (next != 0x03) cur = {next}, inside = true;
  }
  return out;
}

// The first packet of `id` (and sub-id, when not negative) in a capture.
Bytes first_of(const char* name, uint8_t id, int sub_id = -1) {
  // The id is stripped but the sub-id stays as the first data byte, the form gps_decode_family and
  // frame() take. The size test comes first so that p[1] exists.
  for (const Bytes& p : capture_packets(name))
    if (p.size() > 1 && p[0] == id && (sub_id < 0 || p[1] == sub_id)) return Bytes(p.begin() + 1, p.end());
  // ADD_FAILURE does not stop the test; the caller goes on with an empty packet, so the row using
  // it is likely to fail as well.
  ADD_FAILURE() << name << " has no such packet";
  return {};
}

double degrees(double radians) { return radians * GPS_DEG_PER_RAD; }

// The count in byte 17 and the number of satellite bytes behind the 18-byte head are set
// separately, so that a packet can claim more than it carries. With (4, 3) it has 21 bytes but
// would need 22.
Bytes selection_count(uint8_t count, size_t svs) {
  Bytes b(18, 0);
  b[0] = 0x04;
  put_float(b, 1, 2.5f);
  put_float(b, 5, 1.5f);
  b[17] = count;
  for (size_t i = 0; i < svs; ++i) b.push_back(static_cast<uint8_t>(3 + i));
  return b;
}

void field_static_fix(const FamilyPacket& p) {
  const auto& r = p.as<FamilyFixRecord>();
  FamilyPosition pos;
  ASSERT_TRUE(gps_family_position(p, &pos));
  EXPECT_NEAR(degrees(pos.latitude), 53.538484, 5e-7);
  EXPECT_NEAR(degrees(pos.longitude), -113.498922, 5e-7);
  EXPECT_NEAR(pos.height, 679.149, 5e-4);
  EXPECT_EQ(+r.week, 1403);
  EXPECT_EQ(+r.utc_offset, 14);
  GpsTimeRecord t;
  ASSERT_TRUE(gps_family_time(p, &t));
  EXPECT_EQ(+t.week, 1403);
  // The packet counts milliseconds and the time record seconds. The comparison allows for float
  // rounding, which matters because a float cannot hold every millisecond of a week.
  EXPECT_FLOAT_EQ(t.time_of_week, r.time_of_week_ms / 1000.0f);
}

void timing_a_primary(const FamilyPacket& p) {
  const auto& r = p.as<PrimaryTimingRecord>();
  EXPECT_EQ(+r.week, 2076);
  EXPECT_EQ(+r.utc_offset, 18);
  EXPECT_EQ(r.flags, 0);  // GPS time in the date fields
  EXPECT_EQ(+r.year, 2019);
  EXPECT_EQ(r.month, 10);
  EXPECT_EQ(r.day, 22);
  EXPECT_EQ(r.hours * 3600 + r.minutes * 60 + r.seconds, 18 * 3600 + 38 * 60 + 29);
  // 18:38:29 GPS time of a Tuesday is 18:38:11 UTC.
  DateTimeRecord d{};
  // gps_family_time must fill d.gps first, since the conversion starts from it. The same record is
  // then both source and destination, so converting in place has to work. The offset of 18 takes
  // second 29 to 11 and leaves the day alone.
  ASSERT_TRUE(gps_family_time(p, &d.gps));
  gps_utc_date_time(&d, &d);
  EXPECT_EQ(d.time.hours * 3600 + d.time.minutes * 60 + static_cast<int>(d.time.seconds), 18 * 3600 + 38 * 60 + 11);
  EXPECT_EQ(d.day, 22);
}

void timing_a_supplemental(const FamilyPacket& p) {
  const auto& r = p.as<SupplementalTimingRecord>();
  FamilyPosition pos;
  ASSERT_TRUE(gps_family_position(p, &pos));
  EXPECT_NEAR(degrees(pos.latitude), 41.3395069, 5e-8);
  EXPECT_NEAR(degrees(pos.longitude), -75.7059360, 5e-8);
  EXPECT_NEAR(pos.height, 210.6045, 5e-5);
  EXPECT_NEAR(r.temperature_c, 30.04, 0.005);
  EXPECT_EQ(r.receiver_mode, 7);
  EXPECT_STREQ(gps_receiver_mode_name(r.receiver_mode), "over-determined clock");
  EXPECT_EQ(r.survey_progress, 100);
}

void synthetic_fix(const FamilyPacket& p) {
  const auto& r = p.as<FamilyFixRecord>();
  float v[3];
  gps_family_fix_velocity(r, v);
  EXPECT_FLOAT_EQ(v[0], -0.04f);  // coarse: -2 counts of 0.020 m/s
  EXPECT_FLOAT_EQ(v[1], 0.02f);
  FamilyPosition pos;
  ASSERT_TRUE(gps_family_position(p, &pos));
  // A full circle is 2^32 counts. A latitude of -2^29 is an eighth of a circle south, -45 degrees;
  // a longitude of 3 * 2^30 is three quarters, 270 degrees, which must come out as -90.
  EXPECT_NEAR(degrees(pos.latitude), -45.0, 1e-9);
  EXPECT_NEAR(degrees(pos.longitude), -90.0, 1e-9);  // 270 degrees east
  EXPECT_EQ(r.sv_count, 0);
}

void three_svs(const FamilyPacket& p) {
  const auto& r = p.as<SelectionCountRecord>();
  EXPECT_EQ(r.count, 3);
  EXPECT_FLOAT_EQ(r.pdop, 2.5f);
  SatelliteSelectionRecord32 sel;
  gps_family_selection(r, &sel);
  // The mode joins two packet bytes: the count of 3 in the upper four bits and the 4 from byte 0
  // in the lower four.
  EXPECT_EQ(sel.mode, 0x34);
  EXPECT_FLOAT_EQ(sel.hdop, 1.5f);
  EXPECT_EQ(sel.sv[0], 3);
  EXPECT_EQ(sel.sv[2], 5);
  // sel starts uninitialised, so this shows that the conversion itself clears the entry after the
  // last counted satellite.
  EXPECT_EQ(sel.sv[3], 0);
}

Bytes synthetic_fix_bytes() {
  Bytes b(56, 0);
  b[0] = 0x20;
  put_short(b, 2, -2);
  put_short(b, 4, 1);
  const int32_t lat = -(1 << 29);              // -45 degrees
  // The longitude is unsigned because 3 * 2^30 does not fit in an int32_t, while the latitude
  // needs its sign.
  const uint32_t lon = 3u << 30;               // 270 degrees
  put_be(b, 12, &lat, 4);
  put_be(b, 16, &lon, 4);
  b[24] = 0x01;
  return b;
}

// Status and kind have to be read together. A packet the decoder does not handle gives GPS_OK with
// kind none, while a known packet of bad length gives GPS_ERR_RECEIVE, also with kind none. GPS_OK
// alone therefore does not mean that there is a record to read.
TEST(FamilyDecode, Rows) {
  struct Row {
    const char* legend;
    uint8_t id;
    Bytes bytes;
    int16_t status;
    FamilyKind kind;
    void (*check)(const FamilyPacket&);
  };
  Bytes other_sub(17, 0);
  other_sub[0] = 0xA7;
  Bytes short_fix = synthetic_fix_bytes();
  // Growing 56 bytes to 60 appends four zeroes. The decoder takes the 56-byte and 64-byte forms,
  // and a length between them must be refused, not read as the shorter form.
  short_fix.resize(60);
  const Row rows[] = {
      {"extended fix of 64 bytes (field-static-3d)", 0x8F, first_of("field-static-3d.bin", 0x8F, 0x20), 0,
       FamilyKind::fix, field_static_fix},
      {"extended fix of 56 bytes, coarse velocity, west longitude", 0x8F, synthetic_fix_bytes(), 0,
       FamilyKind::fix, synthetic_fix},
      {"extended fix of 60 bytes", 0x8F, short_fix, GPS_ERR_RECEIVE, FamilyKind::none, nullptr},
      {"primary timing (timing-a)", 0x8F, first_of("timing-a.bin", 0x8F, 0xAB), 0, FamilyKind::primary_timing,
       timing_a_primary},
      {"primary timing of 16 bytes", 0x8F, Bytes{0xAB, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       GPS_ERR_RECEIVE, FamilyKind::none, nullptr},
      {"supplemental timing (timing-a)", 0x8F, first_of("timing-a.bin", 0x8F, 0xAC), 0,
       FamilyKind::supplemental_timing, timing_a_supplemental},
      {"selection with a count of 3", 0x6C, selection_count(3, 3), 0, FamilyKind::selection_count, three_svs},
      {"selection whose count exceeds its data", 0x6C, selection_count(4, 3), GPS_ERR_RECEIVE, FamilyKind::none,
       nullptr},
      {"selection shorter than its head", 0x6C, Bytes(17, 0), GPS_ERR_RECEIVE, FamilyKind::none, nullptr},
      {"another sub-id", 0x8F, other_sub, GPS_OK, FamilyKind::none, nullptr},
      {"another packet", 0x6D, selection_count(3, 3), GPS_OK, FamilyKind::none, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    FamilyPacket p;
    EXPECT_EQ(gps_decode_family(r.id, r.bytes.data(), static_cast<int16_t>(r.bytes.size()), &p), r.status);
    EXPECT_EQ(p.kind, r.kind);
    if (r.check) r.check(p);
  }
}

// A number without a text gives a null pointer, not an empty string, so callers must test the
// result before printing it.
TEST(FamilyDecode, AlarmAndModeTexts) {
  EXPECT_STREQ(gps_minor_alarm_text(1), "antenna open");
  EXPECT_STREQ(gps_minor_alarm_text(5), "self-survey in progress");
  EXPECT_EQ(gps_minor_alarm_text(15), nullptr);
  EXPECT_EQ(gps_critical_alarm_text(16), nullptr);
  EXPECT_EQ(gps_receiver_mode_name(6), nullptr);
}

class FamilyWatchTest : public LibraryTest {};

// The cast relies on the user pointer given to gps_watch_family being a vector of FamilyKind. Only
// the kind is copied out; nothing keeps a reference to the packet after the call.
void collect(const FamilyPacket& p, void* user) { static_cast<std::vector<FamilyKind>*>(user)->push_back(p.kind); }

// Each packet of a timing receiver reaches the watch; the 56-byte item keeps
// refusing the 64-byte fix.
TEST_F(FamilyWatchTest, HandsOverWhatPasses) {
  ASSERT_EQ(gps_wake(), 0);
  std::vector<FamilyKind> seen;
  // The watch is a local variable, so it is taken off again before the test returns.
  FamilyWatch watch;
  ASSERT_EQ(gps_watch_family(&watch, collect, &seen), 0);
  fdtest::feed(fdtest::frame(0x8F, first_of("timing-a.bin", 0x8F, 0xAB)));
  fdtest::feed(fdtest::frame(0x8F, first_of("field-static.bin", 0x8F, 0x20)));
  fdtest::feed(fdtest::frame(0x6C, selection_count(3, 3)));
  fdtest::feed(fdtest::frame(0x8F, Bytes(5, 0xA7)));
  gps_unwatch_family(&watch);
  fdtest::feed(fdtest::frame(0x8F, first_of("timing-a.bin", 0x8F, 0xAC)));
  // Five packets were fed but three are expected, in order of arrival. The one with sub-id 0xA7
  // decodes to kind none and is not handed over, and the supplemental timing packet came after the
  // watch was removed.
  EXPECT_EQ(seen, (std::vector<FamilyKind>{FamilyKind::primary_timing, FamilyKind::fix, FamilyKind::selection_count}));
  ExtendedFixRecord fix;
  DataRequest r{};
  r.item = ITEM_FIX_EXTENDED;
  r.result = &fix;
  // The watch did receive the 64-byte fix, yet nothing was stored for the ordinary item, so the
  // two paths accept different lengths independently.
  EXPECT_EQ(gps_get_data(&r), GPS_ERR_NO_DATA);
}

}  // namespace
