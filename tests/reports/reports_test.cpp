// Text reports: the exact lines each prints for data fed to the library.
// Packed record fields are read with a leading + (a copy): gtest binds its
// arguments by reference, which a packed field's alignment does not allow.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/console.h"
#include "sensor/reports.h"
#include "tests/services/service_test_util.h"

namespace {

using namespace service_test;

// What a report writes to its stream, as PC bytes (or UTF-8 when asked).
std::string capture(const std::function<void(std::FILE*)>& report) {
  char* text = nullptr;
  size_t size = 0;
  // The stream brings text and size up to date only when it is flushed or closed, so fclose has to
  // come before the string is built. The buffer is allocated with malloc and belongs to the
  // caller, hence the free once its bytes are copied.
  std::FILE* out = open_memstream(&text, &size);
  report(out);
  std::fclose(out);
  std::string s(text, size);
  std::free(text);
  return s;
}

class ReportsTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // The switch lives outside the fixture object, so it is set again for each test. The lines
    // expected with \xF8 need it off, whatever an earlier test chose.
    pc_console_set_utf8(false);
  }
  // gtest builds a new fixture for each test, so this memory starts fresh there and then lasts
  // across the reports printed within one test.
  CourseMemory course;
};

const TimeOffset kPlusOne{1, 0};

TEST_F(ReportsTest, Position) {
  struct Case {
    const char* legend;
    double lat, lon;
    float tof;
    const TimeOffset* offset;
    const char* expected;
  } cases[] = {
      {"-0.5 degrees latitude: south, sign in the minutes", -0.5, -75.25, 86400.0f + 3723.5f, nullptr,
       "Pos: 00\xF8" "30.0000'S by 075\xF8" "15.0000'W UTC TOF: MON 01:02:03.500\n"},
      {"local time label and hour", -0.5, -75.25, 86400.0f + 3723.5f, &kPlusOne,
       "Pos: 00\xF8" "30.0000'S by 075\xF8" "15.0000'W Lcl TOF: MON 02:02:03.500\n"},
      {"whole southern degrees keep their letter", -10.0, 123.5, 0.0f, nullptr,
       "Pos: 10\xF8" " 0.0000'S by 123\xF8" "30.0000'E UTC TOF: SUN 00:00:00.000\n"},
      {"north-east", 52.25, 4.75, 6 * 86400.0f + 45296.25f, nullptr,
       "Pos: 52\xF8" "15.0000'N by 004\xF8" "45.0000'E UTC TOF: SAT 12:34:56.250\n"},
      // Degrees 5 and minutes -2e-13; degrees -32 and minutes -59.99999999999.
      {"whole degrees: the letter from the whole angle, the carry into the degrees", 5.000000000000009,
       -32.99999999999999, 0.0f, nullptr,
       "Pos: 05\xF8" " 0.0000'N by 033\xF8" " 0.0000'W UTC TOF: SUN 00:00:00.000\n"},
      {"a latitude that is not a number keeps its width, blank", std::nan(""), 4.75, 0.0f, nullptr,
       "Pos:              by 004\xF8" "45.0000'E UTC TOF: SUN 00:00:00.000\n"},
      {"a longitude beyond three digits of degrees shows stars", 52.25, 1e300, 0.0f, nullptr,
       "Pos: 52\xF8" "15.0000'N by ************E UTC TOF: SUN 00:00:00.000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // Nothing is reset between the cases; each 0x84 packet replaces the position kept from the one
    // before.
    feed_packet(0x84, position_data(c.lat, c.lon, 0.0, c.tof));
    // Starts at a value that the check below rejects, so a result that was never stored cannot
    // pass for success.
    int16_t status = 1;
    EXPECT_EQ(capture([&](std::FILE* out) { status = gps_print_position_to(out, +c.offset); }), c.expected);
    EXPECT_EQ(status, 0);
  }
}

// A missing position shows only in the return code, while the course, selection and status reports
// also print a sentence.
TEST_F(ReportsTest, PositionUnavailablePrintsNothing) {
  int16_t status = 0;
  EXPECT_EQ(capture([&](std::FILE* out) { status = gps_print_position_to(out, nullptr); }), "");
  EXPECT_EQ(status, GPS_ERR_NO_DATA);
}

TEST_F(ReportsTest, DegreeSignOnAUtf8Terminal) {
  feed_packet(0x84, position_data(-0.5, -75.25, 0.0, 0.0f));
  pc_console_set_utf8(true);
  const std::string text = capture([](std::FILE* out) { gps_print_position_to(out, nullptr); });
  EXPECT_EQ(text, "Pos: 00\u00B030.0000'S by 075\u00B015.0000'W UTC TOF: SUN 00:00:00.000\n");
}

// The steps build on each other: no data, then velocity alone, then velocity with a position, all
// with the same course memory.
TEST_F(ReportsTest, CourseSpeed) {
  int16_t status = 0;
  EXPECT_EQ(capture([&](std::FILE* out) { status = gps_print_course_speed_to(out, nullptr, &course); }),
            "Velocity data is not currently available\n");
  EXPECT_EQ(status, GPS_ERR_NO_DATA);

  // Components 3 and 4 give a speed of 5 m/s and a true course of atan(3/4), which is 36.9
  // degrees. No position has been fed yet, and the magnetic course prints as -01.0.
  feed_packet(0x56, velocity_data(3.0f, 4.0f, 10.0f));
  EXPECT_EQ(capture([&](std::FILE* out) { status = gps_print_course_speed_to(out, nullptr, &course); }),
            "COG True: 036.9\xF8, COG Mag: -01.0\xF8, SOG: 05.00m/s, UTC TOF: SUN 00:00:10.000\n");
  EXPECT_EQ(status, 0);

  // Once a position is known the magnetic course gets a real value: at 0, 0 it is 45.9, which is 9
  // degrees above the true course.
  feed_packet(0x84, position_data(0.0, 0.0, 0.0, 10.0f));
  EXPECT_EQ(capture([&](std::FILE* out) { gps_print_course_speed_to(out, &kPlusOne, &course); }),
            "COG True: 036.9\xF8, COG Mag: 045.9\xF8, SOG: 05.00m/s, Lcl TOF: SUN 01:00:10.000\n");
}

// The low three bits of the mode byte give the dimension (1 is 0D, 3 is 2D, 4 is 3D) and the high
// four bits the number of SVs. 0x34 is binary 0011 0100: three SVs, 3D, bit 3 clear and bit 4 set,
// so 1.08 calls it automatic and 1.06 manual. 1.08 prints just the counted SVs, while 1.06 prints
// four entries, zeros included, and a space after the last.
TEST_F(ReportsTest, Selection) {
  struct Case {
    const char* legend;
    Selection selection;
    const char* expected108;
    const char* expected106;
  } cases[] = {
      {"mode 0x34: automatic (1.08: bit 3 clear), 3-D, three SVs",
       {0x34, {1.5f, 1.0f, 2.0f, 3.25f}, {3, 7, 12}},
       "Mode: Automatic 3D SVs: 3 7 12\nPDOP: 1.500000 HDOP: 1.000000 VDOP: 2.000000 TDOP: 3.250000\n",
       "Mode: Manual 3D SVs: 3 7 12 0 \nPDOP: 1.500000 HDOP: 1.000000 VDOP: 2.000000 TDOP: 3.250000\n"},
      {"bit 3: manual (1.08)",
       {0x4B, {2, 2, 2, 2}, {1, 2, 3, 4}},
       "Mode: Manual 2D SVs: 1 2 3 4\nPDOP: 2.000000 HDOP: 2.000000 VDOP: 2.000000 TDOP: 2.000000\n",
       "Mode: Automatic 2D SVs: 1 2 3 4 \nPDOP: 2.000000 HDOP: 2.000000 VDOP: 2.000000 TDOP: 2.000000\n"},
      {"bit 4: manual (1.06); dimension 1: 0D",
       {0x11, {0, 0, 0, 0}, {9}},
       "Mode: Automatic 0D SVs: 9\nPDOP: 0.000000 HDOP: 0.000000 VDOP: 0.000000 TDOP: 0.000000\n",
       "Mode: Manual 0D SVs: 9 0 0 0 \nPDOP: 0.000000 HDOP: 0.000000 VDOP: 0.000000 TDOP: 0.000000\n"},
      {"dimension 6 and no SVs",
       {0x06, {1, 1, 1, 1}, {}},
       "Mode: Automatic INVALID SVs:\nPDOP: 1.000000 HDOP: 1.000000 VDOP: 1.000000 TDOP: 1.000000\n",
       "Mode: Automatic INVALID SVs: 0 0 0 0 \nPDOP: 1.000000 HDOP: 1.000000 VDOP: 1.000000 TDOP: 1.000000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The packet id comes from the helper together with the data, so the loop body is the same for
    // both editions.
    const auto [id, data] = selection_packet(c.selection);
    feed_packet(id, data);
    EXPECT_EQ(capture([](std::FILE* out) { EXPECT_EQ(gps_print_selection_to(out), 0); }),
              fd::kEdition106 ? c.expected106 : c.expected108);
  }
}

TEST_F(ReportsTest, SelectionUnavailable) {
  EXPECT_EQ(capture([](std::FILE* out) { EXPECT_EQ(gps_print_selection_to(out), GPS_ERR_NO_DATA); }),
            "Satellite selection data is not currently available\n");
}

// Flags are listed from the lowest bit up: 0x11 has bits 0 and 4 set and gives the battery and the
// antenna line. Bits 6 and 7 print numbered placeholders, and a code past the last name prints
// INVALID while the report still returns 0.
TEST_F(ReportsTest, Status) {
  struct Case {
    const char* legend;
    uint8_t code, flags;
    const char* expected;
  } cases[] = {
      {"status 0, flags 0x11", 0, 0x11, "Status: DOING_FIXES\n\tBATT_BACK_FAIL\n\tANT_FEED_LINE_FAULT\n"},
      {"last named code, no flags", 12, 0x00, "Status: CHOSEN_SV_UNUSEABLE\n"},
      {"all flags", 3, 0xFF,
       "Status: PDOP_TOO_HIGH\n\tBATT_BACK_FAIL\n\tSIG_PROC_ERROR\n\tALIGN_ERROR_CH1\n\tALIGN_ERROR_CH2\n"
       "\tANT_FEED_LINE_FAULT\n\tEX_REF_FREQ_ERROR\n\tINVALID6\n\tINVALID7\n"},
      {"code without a name", 13, 0x00, "Status: INVALID\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    feed_packet(0x46, {c.code, c.flags});
    EXPECT_EQ(capture([](std::FILE* out) { EXPECT_EQ(gps_print_status_to(out), 0); }), c.expected);
  }
}

TEST_F(ReportsTest, StatusUnavailable) {
  EXPECT_EQ(capture([](std::FILE* out) { EXPECT_EQ(gps_print_status_to(out), GPS_ERR_NO_DATA); }),
            "State data is not currently available\n");
}

// Week 2400 begins 16800 days after the GPS epoch, and the 18 s are taken off before the offset is
// applied: 01:00:30 becomes 01:00:12 UTC and 02:00:12 local.
TEST_F(ReportsTest, Time) {
  // Week 2400, Monday 01:00:30 GPS, 18 s ahead of UTC.
  const Bytes answer = time_data(86400.0f + 3630.0f, 2400, 18.0f);
  struct Case {
    const char* legend;
    const TimeOffset* offset;
    const char* expected;
  } cases[] = {
      {"no offset: UTC", nullptr, "UTC Time: MON 01/05/2026 01:00:12.000\n"},
      {"offset: local", &kPlusOne, "Local Time: MON 01/05/2026 02:00:12.000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The report asks the receiver and waits, so the answer has to be arranged before each print.
    answer_on_tick(0x41, answer);
    EXPECT_EQ(capture([&](std::FILE* out) { EXPECT_EQ(gps_print_time_to(out, +c.offset), 0); }), c.expected);
    // One 0x21 request without data is expected in each round, which also needs the list of sent
    // frames to start empty every time.
    EXPECT_EQ(sent_frames(), (std::vector<Frame>{{0x21, {}}}));
  }
  // Two hours back from Monday 01:00:12 is Sunday 23:00:12, so the shift crosses midnight.
  const TimeOffset back{-2, 0};
  answer_on_tick(0x41, answer);
  EXPECT_EQ(capture([&](std::FILE* out) { gps_print_time_to(out, &back); }),
            "Local Time: SUN 01/04/2026 23:00:12.000\n")
      << "the date goes back with the day";
}

TEST_F(ReportsTest, TimeUnavailable) {
  fake_comm::reset();
  EXPECT_EQ(capture([](std::FILE* out) { EXPECT_EQ(gps_print_time_to(out, nullptr), GPS_ERR_TIMEOUT); }),
            "Date/Time information not available!\n");
  // Nothing answers, so the report uses up its whole wait of 36 ticks before it gives up.
  EXPECT_EQ(fake_comm::ticks_waited(), 36);
}

TEST_F(ReportsTest, RawMeasurements) {
  // Fed out of order on purpose of the check below: the lines come out by SV number, 3 before 17,
  // not by arrival.
  for (uint8_t sv : {17, 3, 32}) {
    Bytes b(25);
    b[0] = sv;
    put_float(b, 1, 1.5f);
    put_float(b, 5, 40.25f);
    put_float(b, 9, 512.125f);
    put_float(b, 13, -1234.5f);
    // One byte, four floats and this double fill the 25 bytes. The value lies exactly halfway
    // between .062 and .063 and prints as the even .062.
    put_double(b, 17, 345600.0625);
    feed_packet(0x5A, b);
  }
  const std::string text = capture([](std::FILE* out) { gps_print_raw_measurements_to(out); });
  if constexpr (fd::kEdition106) {
    EXPECT_EQ(text, "");
    return;
  }
  EXPECT_EQ(text,
            "SV=3, SLen=1.500, SigLvl=40.250, CP=512.125, Dop=-1234.500, TOM=345600.062\n"
            "SV=17, SLen=1.500, SigLvl=40.250, CP=512.125, Dop=-1234.500, TOM=345600.062\n")
      << "SV 32 is not asked";
}

TEST_F(ReportsTest, EphemerisStatusPrintsEachEntryOnce) {
  // There are 33 entries so that an SV number up to 32 can serve directly as the index. Bytes of
  // 0xFF make each entry's leading 16-bit marker -1.
  std::vector<uint8_t> table(GPS_EPHEMERIS_TABLE_HEAD + GPS_EPHEMERIS_ENTRY * 33, 0xFF);  // all reported
  auto entry = [&](int sv) { return table.data() + GPS_EPHEMERIS_TABLE_HEAD + GPS_EPHEMERIS_ENTRY * sv; };
  const EphemerisStatusRecord e{4, 1234.5f, 0, 77, 3600.0f, 1, 2.5f};
  for (int sv : {4, 31, 32}) {
    const int16_t fresh = 0;
    // A marker of 0 means not yet printed. The record follows it at offset 2, and memcpy avoids
    // relying on the alignment of either.
    std::memcpy(entry(sv), &fresh, 2);
    EphemerisStatusRecord r = e;
    r.sv = static_cast<uint8_t>(sv);
    std::memcpy(entry(sv) + 2, &r, sizeof r);
  }
  // The three bytes start at 0 and the entries are printed all the same, so here the markers
  // decide what is shown.
  uint8_t new_data = 0, hold = 0, overrun = 0;
  EphemerisWatch watch{&new_data, &hold, &overrun, table.data()};
  const std::string first = capture([&](std::FILE* out) { gps_print_ephemeris_status_to(out, &watch); });
  const std::string second = capture([&](std::FILE* out) { gps_print_ephemeris_status_to(out, &watch); });
  if constexpr (fd::kEdition106) {
    EXPECT_EQ(first, "");
    return;
  }
  EXPECT_EQ(first,
            "SV= 4, TCol=1234.50, Hlth= 0, IODE= 77, toe=3600.00, FIF=  1, SVAcc= 2.50\n"
            "SV=31, TCol=1234.50, Hlth= 0, IODE= 77, toe=3600.00, FIF=  1, SVAcc= 2.50\n")
      << "SV 32 is not used";
  // The first report set the markers it printed back to -1, so the second finds nothing fresh.
  EXPECT_EQ(second, "");
  int16_t marker;
  std::memcpy(&marker, entry(4), 2);
  EXPECT_EQ(marker, -1);
}

// The flag text is looked up by bit number, not by mask. Dimension codes have a gap at 2, and
// values past the end of a table give INVALID too.
TEST(ReportTexts, Tables) {
  EXPECT_STREQ(gps_status_text(0), "DOING_FIXES");
  EXPECT_STREQ(gps_status_text(8), "NO_USEABLE_SV");
  EXPECT_STREQ(gps_status_text(255), "INVALID");
  EXPECT_STREQ(gps_flag_text(5), "EX_REF_FREQ_ERROR");
  EXPECT_STREQ(gps_dimension_text(3), "2D");
  EXPECT_STREQ(gps_dimension_text(2), "INVALID");
  EXPECT_STREQ(gps_dimension_text(7), "INVALID");
}

}  // namespace
