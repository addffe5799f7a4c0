// One row per request kind: the answer's id and length, and its fields as
// this test reads them.
#include <cmath>
#include <functional>
#include <set>

#include "tests/sim/fixture.h"

using namespace simtest;

namespace {

using Check = std::function<void(const fd::sim::Sensor&, const std::vector<Frame>&)>;

// One request and the answers it must draw, in order. A null check means that the ids and lengths
// say enough; otherwise check gets the running sensor and every frame that came back.
struct Row {
  const char* legend;
  uint8_t id;
  Bytes data;
  std::vector<std::pair<uint8_t, int>> answers;  // id, length (-1: checked by the row)
  Check check;
  bool exact = true;  // false: more answers of the same kind may follow
};

// Appends the floats big-endian to its own copy of lead, so the caller's bytes stay as they were.
// One lead byte and four floats make 17 bytes.
Bytes f32s(Bytes lead, std::initializer_list<float> v) {
  for (float f : v) put_f32(lead, f);
  return lead;
}

// Six bytes: seconds of the week as a float, then the week number. 302400 s is three and a half
// days, Wednesday noon, which matches the fixture's start date.
Bytes set_time_block() {
  Bytes b = f32s({}, {302400.0f});
  put_i16(b, kStartWeek);
  return b;
}

// Byte 0 packs the SV count in its high four bits and the fix mode in its low three. The SV
// numbers start at byte 17, one byte each, so a 3-D fix on six SVs has 0x64 in byte 0 and 23 bytes
// in all.
void expect_selection(const Frame& f) {
  Be be{f.data};
  unsigned n = be.u8(0) >> 4;
  EXPECT_EQ(be.u8(0) & 7, 4) << "3-D";
  EXPECT_GE(n, 4u);
  EXPECT_LE(n, 8u);
  EXPECT_EQ(f.data.size(), 17 + n);
  float p = be.f32(1), h = be.f32(5), v = be.f32(9);
  EXPECT_GT(p, 0.5f);
  // The position figure is the root of the squared horizontal and vertical ones: 1.2 and 1.6 give
  // 2.0.
  EXPECT_NEAR(p * p, h * h + v * v, 0.01);
  // A set drops repeats, so a size equal to n proves that no SV is listed twice.
  std::set<int> svs;
  // The size check above does not stop the function, so the loop also ends at the end of the data;
  // reading past it would throw.
  for (unsigned i = 0; i < n && 17 + i < f.data.size(); ++i) svs.insert(be.u8(17 + i));
  EXPECT_EQ(svs.size(), n);
  EXPECT_GE(*svs.begin(), 1);
  EXPECT_LE(*svs.rbegin(), 32);
}

// The table is built once, on the first call, and the reference stays good for the rest of the
// run.
const std::vector<Row>& rows() {
  static const std::vector<Row> r = {
      {"version", 0x1F, {}, {{0x45, 10}}, nullptr},
      {"gps time", 0x21, {}, {{0x41, 10}},
       [](const fd::sim::Sensor& s, const std::vector<Frame>& f) {
         Be be{f[0].data};
         // The sensor's clock has run on to the end of the 100 ms window in ask() by the time it
         // is compared, hence the tolerance.
         EXPECT_NEAR(be.f32(0), s.tow(), 0.2);
         EXPECT_EQ(be.i16(4), kStartWeek);
         EXPECT_EQ(be.f32(6), 18.0f);
       }},
      {"selection", 0x24, {}, {{0x6D, -1}}, [](auto&, auto& f) { expect_selection(f[0]); }},
      {"health and machine status", 0x26, {}, {{0x46, 2}, {0x4B, 3}},
       [](auto&, const std::vector<Frame>& f) {
         EXPECT_EQ(f[0].data, (Bytes{0, 0})) << "doing fixes";
         EXPECT_EQ(f[1].data[1] & 0x08, 0) << "almanac complete";
       }},
      {"signal levels", 0x27, {}, {{0x47, -1}},
       [](auto&, const std::vector<Frame>& f) {
         Be be{f[0].data};
         unsigned n = be.u8(0);
         EXPECT_GE(n, 6u);
         EXPECT_LE(n, 12u);
         // Each entry takes five bytes, an SV number and a float level, so eight entries make 41
         // bytes. A wrong size ends the check before the entries are read.
         ASSERT_EQ(f[0].data.size(), 1 + 5 * n);
         for (unsigned i = 0; i < n; ++i) {
           EXPECT_GE(be.u8(1 + 5 * i), 1);
           EXPECT_LE(be.u8(1 + 5 * i), 32);
           EXPECT_GT(be.f32(2 + 5 * i), 20.0f);
         }
       }},
      {"tracking of a tracked SV", 0x3C, {0}, {{0x5C, 24}},
       [](const fd::sim::Sensor& s, const std::vector<Frame>& f) {
         EXPECT_EQ(f.size(), s.view().size()) << "SV 0 asks for every tracked SV";
         Be be{f[0].data};
         EXPECT_EQ(be.u8(0), s.view()[0].sv);
         EXPECT_NEAR(be.f32(12), s.view()[0].elevation, 0.01);
         EXPECT_GT(be.f32(4), 0.0f);
       },
       false},
      {"tracking of one SV", 0x3C, {0x10}, {{0x5C, 24}}, [](auto&, auto& f) { EXPECT_EQ(f[0].data[0], 16); }},
      {"ephemeris status", 0x3B, {0x07}, {{0x5B, 16}}, [](auto&, auto& f) { EXPECT_EQ(f[0].data[0], 7); }},
      {"almanac page", 0x38, {1, 2, 5}, {{0x58, 70}},
       [](auto&, const std::vector<Frame>& f) {
         Be be{f[0].data};
         // The fourth byte counts the body that follows: 4 + 66 gives the 70 bytes expected. The
         // week number fills the last two bytes of that body.
         EXPECT_EQ(Bytes(f[0].data.begin(), f[0].data.begin() + 4), (Bytes{2, 2, 5, 66}));
         EXPECT_EQ(be.i16(4 + 64), kStartWeek);
         EXPECT_GE(be.f32(4 + 58), 0.0f);
       }},
      {"health page", 0x38, {1, 3, 0}, {{0x58, 41}}, [](auto&, auto& f) { EXPECT_EQ(f[0].data[3], 37); }},
      {"ionosphere page", 0x38, {1, 4, 0}, {{0x58, 44}}, [](auto&, auto& f) { EXPECT_EQ(f[0].data[3], 40); }},
      {"utc page", 0x38, {1, 5, 0}, {{0x58, 43}},
       [](auto&, const std::vector<Frame>& f) { EXPECT_EQ(Be{f[0].data}.i16(4 + 25), 18) << "leap seconds"; }},
      {"ephemeris page", 0x38, {1, 6, 9}, {{0x58, 171}}, [](auto&, auto& f) { EXPECT_EQ(f[0].data[4], 9); }},
      {"page of unknown type refused", 0x38, {1, 7, 0}, {{0x58, 3}},
       [](auto&, auto& f) { EXPECT_EQ(f[0].data[0], 0); }},
      {"set time", 0x2E, set_time_block(), {{0x4E, 1}}, [](auto&, auto& f) { EXPECT_EQ(f[0].data[0], 'Y'); }},
      {"operating parameters set", 0x2C, f32s({0}, {0.2f, -1.0f, -1.0f, -1.0f}), {{0x4C, 17}},
       [](auto&, const std::vector<Frame>& f) {
         Be be{f[0].data};
         EXPECT_EQ(be.u8(0), 1) << "code 0 keeps the dynamics";
         EXPECT_FLOAT_EQ(be.f32(1), 0.2f);
         EXPECT_FLOAT_EQ(be.f32(9), 12.0f) << "negative keeps";
       }},
      {"satellite disable", 0x39, {2, 5}, {{0x59, 2}}, [](auto&, auto& f) { EXPECT_EQ(f[0].data, (Bytes{1, 5})); }},
      {"filter parameters query", 0x71, {}, {{0x72, 31}}, nullptr},
      {"altitude filter set", 0x73, {1, 2}, {}, nullptr},  // wrong length: ignored
      {"altitude filter query", 0x73, {}, {{0x74, 4}}, nullptr},
      {"solution mode set", 0x75, {3}, {{0x76, 1}}, [](auto&, auto& f) { EXPECT_EQ(f[0].data[0], 3); }},
      {"io options", 0x35, {0x12, 0x02, 0x03, 0x00}, {{0x55, 4}},
       [](auto&, auto& f) { EXPECT_EQ(f[0].data, (Bytes{0x12, 0x02, 0x03, 0x00})); }},
      {"extended fix on", 0x8E, {0x20, 0x01}, {{0x8F, 56}},
       [](auto&, const std::vector<Frame>& f) {
         Be be{f[0].data};
         EXPECT_EQ(be.u8(0), 0x20);
         EXPECT_EQ(be.i16(30), kStartWeek);
         EXPECT_GE(be.u8(28), 4) << "SVs used";
       }},
      {"other super packet echoes its sub-id", 0x8E, {0x02, 0x00}, {{0x8F, 2}},
       [](auto&, auto& f) { EXPECT_EQ(f[0].data[0], 0x02); }},
      {"initial position: no answer", 0x32, f32s({}, {0.7f, 0.1f, 300.0f}), {}, nullptr},
      {"fix mode: no answer", 0x22, {4}, {}, nullptr},
      {"2-D altitude: no answer", 0x2A, f32s({}, {100.0f}), {}, nullptr},
      {"reset: no answer", 0x25, {}, {}, nullptr},
      {"unknown id: no answer", 0x60, {1, 2}, {}, nullptr},
  };
  return r;
}

}  // namespace

class SimAnswers : public SimTest {};

TEST_F(SimAnswers, EveryRequestKindGetsItsAnswer) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.legend);
    // A new sensor for every row keeps what one request sets, such as the solution mode or a
    // disabled satellite, from reaching the next.
    start(test_config());
    s->advance(10000);  // warm start: fixed after 3 s
    ASSERT_TRUE(s->has_fix());
    auto got = ask(row.id, row.data);
    // Fatal, because the loop below indexes got by the expected answers.
    ASSERT_GE(got.size(), row.answers.size());
    if (row.exact) { EXPECT_EQ(got.size(), row.answers.size()); }
    for (size_t i = 0; i < row.answers.size(); ++i) {
      EXPECT_EQ(got[i].id, row.answers[i].first);
      if (row.answers[i].second >= 0) { EXPECT_EQ(static_cast<int>(got[i].data.size()), row.answers[i].second); }
    }
    // Rows that expect silence get here with no frames, and a check reads f[0] without asking.
    if (row.check && !got.empty()) row.check(*s, got);
  }
}

// The answer is due exactly 30 ms after the request: nothing at 29 ms, the version packet one
// millisecond later. Starting at 1100 ms keeps the wait clear of the packets sent on whole and
// half seconds, and the output is emptied first.
TEST_F(SimAnswers, AnswersComeAfterTheConfiguredDelay) {
  start(test_config());
  s->advance(1100);
  s->take_output();
  s->receive(frame(0x1F, {}));
  s->advance(29);
  EXPECT_TRUE(s->take_output().empty());
  s->advance(1);
  auto got = unframe(s->take_output());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].id, 0x45);
}

TEST_F(SimAnswers, BeforeTheFixHealthAndSelectionSayNoFix) {
  start(test_config(fd::sim::StartState::Cold));
  auto early = ask(0x26);
  ASSERT_EQ(early.size(), 2u);
  EXPECT_EQ(early[0].data[0], 1) << "no time yet";
  EXPECT_NE(early[1].data[1] & 0x08, 0) << "almanac incomplete";
  // Each ask() moves on to 100 ms past the next whole second, so the four requests below go out at
  // 13.1, 14.1, 15.1 and 16.1 s, all with the time known but before the fix. Further requests
  // added here must stay below 20 s.
  s->advance_to(12000);  // time known from 10 s, fix at 20 s
  auto later = ask(0x26);
  EXPECT_EQ(later[0].data[0], 8) << "no usable SV";
  auto sel = ask(0x24);
  ASSERT_EQ(sel.size(), 1u);
  EXPECT_LE(Be{sel[0].data}.f32(1), 0.0f) << "PDOP marks an old fix";
  EXPECT_TRUE(ask(0x37).empty()) << "no position without a fix";
  auto page = ask(0x38, {1, 2, 1});
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0].data, (Bytes{0, 2, 1})) << "no almanac yet";
}

// A loaded page must read back byte for byte. The body runs from 0x0F to 0x36, so its second byte
// is 0x10, which has to be doubled on the line and undone at the other end.
TEST_F(SimAnswers, LoadedPagesAreKeptAndAcknowledged) {
  start(test_config(fd::sim::StartState::Cold));
  Bytes page{2, 4, 0, 40};
  for (int i = 0; i < 40; ++i) page.push_back(static_cast<uint8_t>(i + 0x0F));  // includes 0x10
  auto ack = ask(0x38, page);
  ASSERT_EQ(ack.size(), 1u);
  EXPECT_EQ(ack[0].data, (Bytes{3, 4, 0}));
  auto back = ask(0x38, {1, 4, 0});
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].data, page);
  // The header still announces 40 bytes while only 39 follow.
  Bytes bad = page;
  bad.pop_back();
  EXPECT_EQ(ask(0x38, bad)[0].data, (Bytes{0, 4, 0})) << "wrong body length refused";
}

// A cold sensor has no time of its own yet, so a health byte that is still 1 shows that the
// refused time was not taken over.
TEST_F(SimAnswers, RefusesSetTimeWhenTold) {
  auto c = test_config(fd::sim::StartState::Cold);
  c.refuse_time = true;
  start(c);
  auto got = ask(0x2E, set_time_block());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data, (Bytes{'N'}));
  EXPECT_EQ(ask(0x26)[0].data[0], 1) << "still no time";
}

// Under this edition the selection request draws 0x44 instead of 0x6D, with four SV numbers in
// bytes 1 to 4 and no count.
TEST_F(SimAnswers, Edition106ModeSpeaksOnlyThatEdition) {
  auto c = test_config();
  c.edition = 106;
  start(c);
  s->advance(10000);
  auto sel = ask(0x24);
  ASSERT_EQ(sel.size(), 1u);
  EXPECT_EQ(sel[0].id, 0x44);
  ASSERT_EQ(sel[0].data.size(), 21u);
  Be be{sel[0].data};
  EXPECT_EQ(be.u8(0) & 7, 4);
  EXPECT_GT(be.f32(5), 0.5f) << "PDOP at 5";
  for (int i = 1; i <= 4; ++i) EXPECT_GE(be.u8(i), 1);
  // The table above shows 0x71 and 0x73 answered when sent empty, so for those two the silence
  // comes from the edition and not from the missing data.
  for (uint8_t id : {0x2C, 0x39, 0x71, 0x73, 0x75, 0x8E, 0x3B})
    EXPECT_TRUE(ask(id, {}).empty()) << std::hex << int(id);
  // The packets sent unasked must keep to the edition as well.
  auto all = run_for(5000);
  for (const Frame& f : all) {
    EXPECT_NE(f.id, 0x6D);
    EXPECT_NE(f.id, 0x8F);
  }
}

// The setting is 26 bytes: one byte, a float, four bytes, four floats and one byte. The answer
// widens the last five single bytes to 16 bits each, which makes 31 and moves the later fields:
// the four floats start at 13 instead of 9, and the final value sits at 29.
TEST_F(SimAnswers, FilterAnswerCarriesTheSettingFieldForFieldWidened) {
  start(test_config());
  Bytes setting = f32s({7}, {1.5f});
  // 255 must come back as 255 and not -1, so the widening has to be unsigned; 0x10 also goes
  // through the doubling on the line.
  setting.insert(setting.end(), {1, 2, 0x10, 255});
  setting = f32s(setting, {2.0f, -3.0f, 4.0f, 0.5f});
  setting.push_back(9);
  ASSERT_EQ(setting.size(), 26u);
  const auto set = ask(0x71, setting);
  ASSERT_EQ(set.size(), 1u);
  const Frame& f = set[0];
  ASSERT_EQ(f.id, 0x72);
  ASSERT_EQ(f.data.size(), 31u);
  Be be{f.data};
  EXPECT_EQ(be.u8(0), 7);
  EXPECT_EQ(be.f32(1), 1.5f);
  EXPECT_EQ((std::vector<int16_t>{be.i16(5), be.i16(7), be.i16(9), be.i16(11)}),
            (std::vector<int16_t>{1, 2, 0x10, 255}));
  EXPECT_EQ((std::vector<float>{be.f32(13), be.f32(17), be.f32(21), be.f32(25)}),
            (std::vector<float>{2.0f, -3.0f, 4.0f, 0.5f}));
  EXPECT_EQ(be.i16(29), 9);
  const auto asked = ask(0x71);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].data, f.data) << "a bare request reports the setting kept";
}
