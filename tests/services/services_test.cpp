// Service routines against the library over the in-process link: what they
// send, what they make of the answers fed back, and how they fail.
// Packed record fields are read with a leading + (a copy): gtest binds its
// arguments by reference, which a packed field's alignment does not allow.
#include <array>
#include <cstring>

#include "sensor/services.h"
#include "tests/services/service_test_util.h"

namespace {

using namespace service_test;

// Edition 1.06 reads return the record they filled; 1.08 reads a status.
template <typename R, typename T>
bool names_record(R result, T* record) {
  // The branch has to be chosen at compile time: comparing an integer status with a record pointer
  // would not compile, so the arm that does not fit the return type must be discarded, not just
  // skipped.
  if constexpr (std::is_pointer_v<R>) {
    return result == record;
  } else {
    return result == 0;
  }
}

// ---- latest-copy reads --------------------------------------------------------------

TEST_F(ServicesTest, ReadPositionConvertsOnlyWhenThereIsOne) {
  // Filling the record with 0x5A first makes a stray write visible: the two-byte degrees field
  // then reads 0x5A5A, and it must still do so after both forms of the read have failed for want
  // of a position.
  PositionDisplayRecord r;
  std::memset(&r, 0x5A, sizeof r);
  EXPECT_FALSE(succeeded(gps_read_position(&r, nullptr)));
  EXPECT_EQ(gps_read_position_status(&r, nullptr), GPS_ERR_NO_DATA);
  EXPECT_EQ(+r.latitude.degrees, 0x5A5A) << "record untouched after an error";

  // Latitude -0.5 splits into 0 degrees and -30 minutes. An integer zero cannot carry a sign, so
  // the minutes carry it. The time 86400 + 3723.5 s is day 1, 01:02:03.5.
  feed_packet(0x84, position_data(-0.5, 12.25, 100.0, 86400.0f + 3723.5f));
  ASSERT_TRUE(succeeded(gps_read_position(&r, nullptr)));
  EXPECT_EQ(+r.latitude.degrees, 0);
  EXPECT_NEAR(+r.latitude.minutes, -30.0, 1e-6);
  EXPECT_EQ(+r.longitude.degrees, 12);
  EXPECT_NEAR(+r.longitude.minutes, 15.0, 1e-6);
  EXPECT_DOUBLE_EQ(+r.position.altitude, 100.0);
  EXPECT_EQ(+r.time_of_fix.day, 1);
  EXPECT_EQ(+r.time_of_fix.hours, 1);

  // Both parts of a negative offset are negative. 90123.5 s less 5 h 30 min (19800 s) is 70323.5
  // s, which falls back over midnight to day 0, 19:32:03.5.
  const TimeOffset back{-5, -30};
  ASSERT_TRUE(succeeded(gps_read_position(&r, &back)));
  EXPECT_EQ(+r.time_of_fix.day, 0);
  EXPECT_EQ(+r.time_of_fix.hours, 19);
  EXPECT_EQ(+r.time_of_fix.minutes, 32);
}

TEST_F(ServicesTest, TimesOfFixAreShownAsTheSensorStampedThem) {
  // 01:02:03.5 on Monday, as stamped; a time packet with its GPS-UTC offset
  // of 18 s does not move them (the sensor already stamps UTC).
  feed_packet(0x41, time_data(86400.0f + 3800.0f, 2450, 18.0f));
  // Taking the 18 s off a second time would give 01:01:45.5, so the minute and second checks below
  // would both catch it.
  feed_packet(0x84, position_data(10.0, 20.0, 0.0, 86400.0f + 3723.5f));
  feed_packet(0x56, velocity_data(3.0f, 4.0f, 86400.0f + 3723.5f));
  PositionDisplayRecord p;
  ASSERT_TRUE(succeeded(gps_read_position(&p, nullptr)));
  CourseSpeedRecord c;
  ASSERT_TRUE(succeeded(gps_read_course_speed(&c, nullptr, &course)));
  // The braced list copies the two times out of their records, so one loop holds the position and
  // the course reads to the same result.
  for (const TimeOfDay& t : {p.time_of_fix, c.time_of_fix}) {
    EXPECT_EQ(+t.day, 1);
    EXPECT_EQ(+t.hours, 1);
    EXPECT_EQ(+t.minutes, 2);
    EXPECT_NEAR(+t.seconds, 3.5, 1e-3);
  }
  EXPECT_FLOAT_EQ(+p.position.time_of_fix, 86400.0f + 3723.5f) << "the sensor record is kept";

  // The first seconds of the week stay in the new week.
  feed_packet(0x84, position_data(10.0, 20.0, 0.0, 5.0f));
  // With 18 s subtracted, 5 s into the week would become 13 s before its start, on the last day of
  // the week before. Day 0 and 5.0 s show that no such step back happens.
  ASSERT_TRUE(succeeded(gps_read_position(&p, nullptr)));
  EXPECT_EQ(+p.time_of_fix.day, 0);
  EXPECT_EQ(+p.time_of_fix.hours, 0);
  EXPECT_EQ(+p.time_of_fix.minutes, 0);
  EXPECT_NEAR(+p.time_of_fix.seconds, 5.0, 1e-3);
}

TEST_F(ServicesTest, CourseSpeedTakesTheMagneticCourseFromTheLatestPosition) {
  CourseSpeedRecord r{};
  // The course read depends on a velocity packet, and none has been fed yet. A missing position is
  // no error, as the next read shows; it only costs the magnetic course.
  EXPECT_EQ(gps_read_course_speed_status(&r, nullptr, &course), GPS_ERR_NO_DATA);

  // East 3 and north 4 give a speed of 5 and a course of atan2(3, 4) = 36.87 degrees, clockwise
  // from north. Swapped components would give 53.13.
  feed_packet(0x56, velocity_data(3.0f, 4.0f, 10.0f));
  ASSERT_TRUE(succeeded(gps_read_course_speed(&r, nullptr, &course)));
  EXPECT_NEAR(+r.true_course, 36.87, 0.01);
  EXPECT_EQ(+r.magnetic_course, -1.0f) << "no position yet";
  EXPECT_FLOAT_EQ(+r.speed, 5.0f);
  EXPECT_FLOAT_EQ(+r.velocity.north, 4.0f);

  // The magnetic course is the true course less the variation: 36.87 - (-9) = 45.87. The velocity
  // packet fed earlier is still the latest copy, so only the position has to be new.
  feed_packet(0x84, position_data(0.0, 0.0, 0.0, 10.0f));  // variation -9
  // The fix was stamped 10 s into the week, so one hour more must show as hour 1.
  const TimeOffset plus_one{1, 0};
  ASSERT_TRUE(succeeded(gps_read_course_speed(&r, &plus_one, &course)));
  EXPECT_NEAR(+r.magnetic_course, 36.87 + 9.0, 0.01);
  EXPECT_EQ(+r.time_of_fix.hours, 1) << "local time of fix";

  feed_packet(0x84, position_data(85.0, 0.0, 0.0, 10.0f));
  ASSERT_TRUE(succeeded(gps_read_course_speed(&r, nullptr, &course)));
  // Two values outside 0 to 360 mark a magnetic course that cannot be given: -1 while there is no
  // position, and -90 when the position lies beyond the variation grid, as latitude 85 does.
  EXPECT_EQ(+r.magnetic_course, -90.0f) << "outside the grid";
}

TEST_F(ServicesTest, SelectionAndHealthReads) {
  SatelliteSelectionRecord s{};
  ReceiverHealthRecord h{};
  EXPECT_FALSE(succeeded(gps_read_selection(&s)));
  EXPECT_FALSE(succeeded(gps_read_health(&h)));
  // The helper supplies the packet id together with the data, so the test feeds whatever id it
  // returns and names none itself.
  const auto [id, data] = selection_packet({0x34, {1.5f, 1.0f, 2.0f, 3.0f}, {3, 7, 12}});
  feed_packet(id, data);
  feed_packet(0x46, {0x03, 0x11});
  ASSERT_TRUE(succeeded(gps_read_selection(&s)));
  ASSERT_TRUE(succeeded(gps_read_health(&h)));
  EXPECT_FLOAT_EQ(+s.pdop, 1.5f);
  EXPECT_EQ(+s.sv[1], 7);
  EXPECT_EQ(+h.status, 3);
  EXPECT_EQ(+h.flags, 0x11);
}

TEST_F(ServicesTest, RawMeasurementOfOneSv) {
  RawMeasurementRecord m{};
  // Edition 1.06 refuses this read outright, before any question of whether a measurement has
  // arrived.
  if constexpr (fd::kEdition106) {
    EXPECT_EQ(gps_read_raw_measurement(3, &m), GPS_ERR_INVALID_TYPE);
    return;
  }
  // The body is 25 bytes, with the SV in byte 0 and the signal level as a float at offset 5. Only
  // SV 3 is fed, so the later read for SV 5 must fail and not hand back SV 3's data.
  Bytes b(25);
  b[0] = 3;
  put_float(b, 5, 42.5f);
  feed_packet(0x5A, b);
  ASSERT_EQ(gps_read_raw_measurement(3, &m), 0);
  EXPECT_EQ(+m.sv, 3);
  EXPECT_FLOAT_EQ(+m.signal_level, 42.5f);
  EXPECT_NE(gps_read_raw_measurement(5, &m), 0);
}

// ---- blocking queries -----------------------------------------------------------------

TEST_F(ServicesTest, AlmanacOkFromTheMachineStatus) {
  // Only bit 3 of the second status byte decides: 0xF7 is every bit except 0x08 and still counts
  // as complete. An incomplete almanac and a timeout both return 0, so the caller cannot tell them
  // apart by the result.
  struct Case {
    const char* legend;
    bool answered;
    uint8_t flags;
    uint8_t expected;
  } cases[] = {
      {"almanac complete", true, 0x00, 1},
      {"almanac incomplete (bit 3)", true, 0x08, 0},
      {"other bits do not matter", true, 0xF7, 1},
      {"no answer", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    fake_comm::reset();
    // The answer must be arranged before the call, because the routine blocks until a packet
    // arrives or its ticks run out.
    if (c.answered) answer_on_tick(0x4B, {0, c.flags, 0});
    const int before = fake_comm::ticks_waited();
    EXPECT_EQ(gps_sensor_almanac_ok(), +c.expected);
    EXPECT_EQ(sent_frames(), (std::vector<Frame>{{0x26, {}}}));
    if (!c.answered) {
      EXPECT_EQ(fake_comm::ticks_waited() - before, GPS_SERVICE_TIMEOUT);
    }
  }
}

TEST_F(ServicesTest, BlockingAlmanacPageRead) {
  uint8_t slot[70];
  std::memset(slot, 0xEE, sizeof slot);
  // SV numbers 40 and 0 are turned down before anything is sent or written, hence the empty frame
  // list and the 0xEE still in the slot.
  EXPECT_EQ(gps_read_almanac_page(40, slot), GPS_ERR_INVALID_ITEM);
  EXPECT_EQ(gps_read_almanac_page(0, slot), GPS_ERR_INVALID_ITEM);
  EXPECT_TRUE(sent_frames().empty());
  EXPECT_EQ(+slot[0], 0xEE);

  // The request {1, 2, 5} is the operation, the almanac page type and the SV. In the answer, byte
  // 3 holds the body length: 4 header bytes and 66 of body fill the 70-byte slot exactly.
  answer_on_tick(0x58, page_data(PAGE_ALMANAC, 5));
  ASSERT_EQ(gps_read_almanac_page(5, slot), 0);
  EXPECT_EQ(sent_frames(), (std::vector<Frame>{{0x38, {1, 2, 5}}}));
  EXPECT_EQ(+slot[0], PAGE_OP_PAGE);
  EXPECT_EQ(+slot[3], 66);

  // The reset leaves no answer arranged, so the read for SV 6 has to wait out the whole page
  // timeout.
  fake_comm::reset();
  EXPECT_EQ(gps_read_almanac_page(6, slot), GPS_ERR_TIMEOUT);
  EXPECT_EQ(fake_comm::ticks_waited(), GPS_PAGE_TIMEOUT);
}

TEST_F(ServicesTest, QueryTime) {
  GpsTimeRecord t{};
  answer_on_tick(0x41, time_data(3600.0f, 2400, 18.0f));
  const auto result = gps_query_time(&t);
  ASSERT_TRUE(succeeded(result));
  EXPECT_TRUE(names_record(result, &t)) << "edition 1.06 hands back the filled record";
  EXPECT_EQ(sent_frames(), (std::vector<Frame>{{0x21, {}}}));
  EXPECT_FLOAT_EQ(+t.time_of_week, 3600.0f);
  EXPECT_EQ(+t.week, 2400);
  EXPECT_FLOAT_EQ(+t.utc_offset, 18.0f);

  fake_comm::reset();
  // The status form is used here because it names the error in either edition, while the plain
  // form's return type differs between them.
  EXPECT_EQ(gps_query_time_status(&t), GPS_ERR_TIMEOUT);
}

TEST_F(ServicesTest, IoOptions) {
  if constexpr (fd::kEdition106) {
    EXPECT_EQ(gps_set_io_options(), GPS_ERR_INVALID_TYPE);
    EXPECT_TRUE(sent_frames().empty());
    return;
  }
  answer_on_tick(0x55, {0x12, 0x02, 3, 1});
  EXPECT_EQ(gps_set_io_options(), 0);
  // 2, 0, 3, 1 with the bits the builder always sets.
  EXPECT_EQ(sent_frames(), (std::vector<Frame>{{0x35, {0x12, 0x02, 3, 1}}}));
}

// ---- asynchronous queries -------------------------------------------------------------

TEST_F(ServicesTest, PageRequestsFlagTheirAnswer) {
  using Call = DataRequest* (*)(uint8_t sv, uint8_t* slot, DataRequest* r, uint8_t* done);
  // One signature for all five services lets a single table drive them. The lambdas drop the SV
  // argument for the pages that take none, and having no captures they convert to plain function
  // pointers.
  struct Case {
    const char* legend;
    Call call;
    uint8_t type, sv;
    bool valid;
  };
  const Call utc = [](uint8_t, uint8_t* s, DataRequest* r, uint8_t* d) { return gps_request_utc_page(s, r, d); };
  const Call iono = [](uint8_t, uint8_t* s, DataRequest* r, uint8_t* d) {
    return gps_request_ionosphere_page(s, r, d);
  };
  const Call health = [](uint8_t, uint8_t* s, DataRequest* r, uint8_t* d) {
    return gps_request_health_page(s, r, d);
  };
  const Case cases[] = {
      {"UTC", utc, PAGE_UTC, 0, true},
      {"ionosphere", iono, PAGE_IONOSPHERE, 0, true},
      {"health", health, PAGE_HEALTH, 0, true},
      {"almanac SV 5", gps_request_almanac_page, PAGE_ALMANAC, 5, true},
      {"almanac SV 0", gps_request_almanac_page, PAGE_ALMANAC, 0, false},
      {"almanac SV 33", gps_request_almanac_page, PAGE_ALMANAC, 33, false},
      {"ephemeris SV 7", gps_request_ephemeris_page, PAGE_EPHEMERIS, 7, !fd::kEdition106},
      {"ephemeris SV 33", gps_request_ephemeris_page, PAGE_EPHEMERIS, 33, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    uint8_t page[171] = {};
    DataRequest request{};
    // A start value other than 0 or 1 shows both steps: the request clears the flag to 0, and the
    // answer sets it to 1.
    uint8_t done = 7;
    DataRequest* handle = c.call(c.sv, page, &request, &done);
    if (!c.valid) {
      EXPECT_EQ(handle, nullptr);
      // Earlier rows have already sent frames with no reset in between, so this check relies on
      // sent_frames() returning only what went out since its last call.
      EXPECT_TRUE(sent_frames().empty());
      EXPECT_EQ(+page[0], 0) << "nothing written";
      continue;
    }
    ASSERT_EQ(handle, &request);
    EXPECT_EQ(done, 0) << "cleared first";
    EXPECT_EQ(sent_frames(), (std::vector<Frame>{{0x38, {1, c.type, c.sv}}}));
    // The request's parameters and its result share the caller's page buffer. The buffer and the
    // DataRequest must therefore both stay alive until the flag is set.
    EXPECT_EQ(+request.params, page);
    EXPECT_EQ(+request.result, page);
    feed_packet(0x58, page_data(c.type, c.sv));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(+page[0], PAGE_OP_PAGE);
    EXPECT_EQ(+page[3], page_body_length(c.type));
    // An answered request has left the pending list, so cancelling it finds nothing and gives
    // null.
    EXPECT_EQ(gps_cancel(&request), nullptr) << "answered and out of the list";
  }
}

TEST_F(ServicesTest, DoneFlagOnlyOnSuccess) {
  uint8_t done = 0;
  DataRequest r{};
  // The flag is reached through the request's user pointer. An error leaves it at 0, so code that
  // polls only the flag sees no difference between a failed request and one still pending.
  r.user = &done;
  gps_set_done_flag(GPS_ERR_RECEIVE, nullptr, 0, &r);
  EXPECT_EQ(done, 0);
  gps_set_done_flag(GPS_OK, nullptr, 0, &r);
  EXPECT_EQ(done, 1);
}

TEST_F(ServicesTest, SignalLevelsCountTheAnswer) {
  SignalLevelsRecord levels{};
  DataRequest request{};
  uint16_t counter = 5;
  ASSERT_EQ(gps_request_signal_levels(&levels, &request, &counter), &request);
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(sent_frames(), (std::vector<Frame>{{0x27, {}}}));
  // The answer is a count byte followed by five bytes per entry, an SV and a float: 1 + 2 * 5 =
  // 11. The second entry therefore starts at byte 6, with its level at byte 7.
  Bytes answer(11);
  answer[0] = 2;
  answer[1] = 4;
  put_float(answer, 2, 40.0f);
  answer[6] = 9;
  put_float(answer, 7, 35.5f);
  feed_packet(0x47, answer);
  EXPECT_EQ(counter, 1);
  EXPECT_EQ(+levels.count, 2);
  EXPECT_EQ(+levels.entry[1].sv, 9);
  EXPECT_FLOAT_EQ(+levels.entry[1].level, 35.5f);
}

TEST_F(ServicesTest, ReusedRequestIsQueuedOnce) {
  SignalLevelsRecord levels{};
  DataRequest request{};
  uint16_t counter = 0;
  ASSERT_EQ(gps_request_signal_levels(&levels, &request, &counter), &request);
  // Asking again with the same DataRequest must not link it into the list twice. The first answer
  // completes it and the second finds nobody waiting; a double entry would bring the counter to 2.
  ASSERT_EQ(gps_request_signal_levels(&levels, &request, &counter), &request);
  feed_packet(0x47, {0});
  feed_packet(0x47, {0});
  EXPECT_EQ(counter, 1) << "one request, one answer";
}

TEST_F(ServicesTest, TrackingSendsTheSv) {
  TrackingStatusRecord t{};
  DataRequest request{};
  uint16_t counter = 3;
  for (uint8_t bad : {0, 33}) {
    EXPECT_EQ(gps_request_tracking(bad, &t, &request, &counter), nullptr);
    // The counter keeps its 3 because a bad SV is rejected before the counter is cleared.
    EXPECT_EQ(counter, 3);
  }
  EXPECT_TRUE(sent_frames().empty());
  ASSERT_EQ(gps_request_tracking(12, &t, &request, &counter), &request);
  // The SV is stored in the record when the request is made, before any answer has come.
  EXPECT_EQ(+t.sv, 12);
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(sent_frames(), (std::vector<Frame>{{0x3C, {12}}}));
  Bytes answer(24);
  answer[0] = 12;
  put_float(answer, 12, 0.5f);
  feed_packet(0x5C, answer);
  EXPECT_EQ(counter, 1);
  EXPECT_FLOAT_EQ(+t.elevation, 0.5f);
}

TEST_F(ServicesTest, AsyncQueriesAsleepGiveNull) {
  // Queries need the library awake. Asleep, even a valid request gives null and sends nothing.
  gps_sleep();
  uint8_t slot[70] = {};
  DataRequest request{};
  uint8_t done = 0;
  EXPECT_EQ(gps_request_utc_page(slot, &request, &done), nullptr);
  EXPECT_TRUE(sent_frames().empty());
}

// ---- receiver configuration -------------------------------------------------------------

Bytes wire_of(const void* p, size_t n, const char* field_list) {
  // Gives the bytes expected on the wire: the host's bytes with each listed field reversed. A name
  // such as "f13" stands for the float at offset 13, so 17 bytes of "f1 f5 f9 f13" are one byte
  // and four floats.
  return codec_test::reversed(codec_test::bytes_of(p, n), codec_test::fields(field_list));
}

TEST_F(ServicesTest, DefaultConfig) {
  ReceiverConfig c;
  // Bytes of 0xFF read as NaN in a float, which equals nothing, so a checked float that the
  // defaults leave unset fails its comparison.
  std::memset(&c, 0xFF, sizeof c);
  gps_default_config(&c);
  EXPECT_EQ(+c.operating.b0, 3);
  EXPECT_FLOAT_EQ(+c.operating.f1, 0.1745f);
  EXPECT_FLOAT_EQ(+c.operating.f13, 8.0f);
  EXPECT_EQ(+c.solution_mode, 0);
  EXPECT_EQ(+c.fix_mode, 0);
  EXPECT_EQ(+c.altitude_2d, 0.0f);
  EXPECT_FLOAT_EQ(+c.filter.f1, 0.0625f);
  EXPECT_EQ(codec_test::bytes_of(c.filter.b5, 4), (Bytes{1, 1, 0, 6}));
  EXPECT_FLOAT_EQ(+c.filter.f21, 10000000.0f);
  EXPECT_EQ(+c.filter.b25, 2);
  EXPECT_FLOAT_EQ(+c.altitude_filter, 0.5f);
}

TEST_F(ServicesTest, SetConfigSendsSixSettingsInOrder) {
  ReceiverConfig c;
  gps_default_config(&c);
  // The floats have to be reversed for the wire. If that were done in the caller's block, the
  // comparison below would fail and a second send would turn them back to host order.
  const ReceiverConfig before = c;
  if constexpr (fd::kEdition106) {
    EXPECT_EQ(gps_set_config(&c), GPS_ERR_INVALID_TYPE);
    EXPECT_TRUE(sent_frames().empty());
    return;
  }
  EXPECT_EQ(gps_set_config(&c), 0);
  const std::vector<Frame> expected = {
      {0x2C, wire_of(&c.operating, 17, "f1 f5 f9 f13")},
      {0x75, {0}},
      {0x22, {0}},
      {0x2A, wire_of(&c.altitude_2d, 4, "f0")},
      {0x71, wire_of(&c.filter, 26, "f1 f9 f13 f17 f21")},
      {0x73, wire_of(&c.altitude_filter, 4, "f0")},
  };
  EXPECT_EQ(sent_frames(), expected);
  EXPECT_EQ(std::memcmp(&c, &before, sizeof c), 0) << "the caller's block stays in host order";
  EXPECT_EQ(gps_set_config(&c), 0);
  EXPECT_EQ(sent_frames(), expected) << "and can be sent again";
}

TEST_F(ServicesTest, GetConfigReadsFourAnswers) {
  ReceiverConfig c{};
  if constexpr (fd::kEdition106) {
    EXPECT_EQ(gps_get_config(&c), GPS_ERR_INVALID_TYPE);
    EXPECT_TRUE(sent_frames().empty());
    return;
  }
  // These two fields are set beforehand because none of the four answers covers them; they must
  // come through the call unchanged.
  c.fix_mode = 4;
  c.altitude_2d = 120.0f;
  Bytes operating(17), altitude(4);
  operating[0] = 4;
  put_float(operating, 1, 0.25f);
  put_float(altitude, 0, 0.75f);
  std::vector<Frame> asked;
  // Each entry pairs a request id with the id and data of its answer, and the requests seen are
  // collected in `asked`.
  answer_from({{0x2C, {0x4C, operating}},
               {0x75, {0x76, {1}}},
               {0x71, {0x72, filter_answer({1, 2, 0x10, 255, 9})}},
               {0x73, {0x74, altitude}}},
              &asked);
  EXPECT_EQ(gps_get_config(&c), 0);
  ASSERT_EQ(asked.size(), 4u);
  // This is -1.0f with the high byte first. The operating block is asked for with the same 17-byte
  // packet that sets it, holding 0 and four times -1.0; the other three requests are empty.
  const Bytes minus_one{0xBF, 0x80, 0x00, 0x00};
  Bytes first{0};
  for (int i = 0; i < 4; ++i) first.insert(first.end(), minus_one.begin(), minus_one.end());
  EXPECT_EQ(asked[0], (Frame{0x2C, first}));
  EXPECT_EQ(asked[1], (Frame{0x75, {}}));
  EXPECT_EQ(asked[2], (Frame{0x71, {}}));
  EXPECT_EQ(asked[3], (Frame{0x73, {}}));
  EXPECT_EQ(+c.operating.b0, 4);
  EXPECT_FLOAT_EQ(+c.operating.f1, 0.25f);
  EXPECT_EQ(+c.solution_mode, 1);
  EXPECT_EQ(+c.fix_mode, 4) << "no answer reports the fix mode";
  EXPECT_FLOAT_EQ(+c.altitude_2d, 120.0f) << "nor the 2-D altitude";
  EXPECT_FLOAT_EQ(+c.altitude_filter, 0.75f);

  // The filter part in the layout of the setting: sent back, it is the
  // setting that made the answer.
  fake_comm::set_tick_work(nullptr);
  ASSERT_EQ(gps_set_config(&c), 0);
  const std::vector<Frame> set = sent_frames();
  ASSERT_EQ(set.size(), 6u);
  // The expected setting is built by hand: 1 byte, a float, 4 bytes, 4 floats and 1 byte make 26.
  // The answer groups its five small values {1, 2, 0x10, 255, 9}, while the setting puts the 9
  // last, after the floats.
  Bytes setting{7};
  const auto be = [&](float v) {
    Bytes f(4);
    put_float(f, 0, v);
    setting.insert(setting.end(), f.begin(), f.end());
  };
  be(1.5f);
  setting.insert(setting.end(), {1, 2, 0x10, 255});
  for (float v : {2.0f, -3.0f, 4.0f, 0.5f}) be(v);
  setting.push_back(9);
  EXPECT_EQ(set[4], (Frame{0x71, setting}));
}

TEST_F(ServicesTest, SuperReports) {
  // The routine reports nothing back, so the frames it sends, or in edition 1.06 their absence,
  // are all there is to check.
  gps_enable_super_reports();
  if constexpr (fd::kEdition106) {
    EXPECT_TRUE(sent_frames().empty());
    return;
  }
  EXPECT_EQ(sent_frames(), (std::vector<Frame>{{0x8E, {0x01, 0x00}}, {0x8E, {0x02, 0x00}}, {0x8E, {0x20, 0x01}}}));
}

}  // namespace
