// The simulator's timing model against what a real timing receiver sends,
// read through the library's own decoders of those packets.
#include <fstream>
#include <iterator>
#include <map>

#include "sensor/convert.h"
#include "sensor/family.h"
#include "tests/sim/fixture.h"

using namespace simtest;

namespace {

// Runs the simulator in its timing model on a simulated clock and reads its packets back through
// the library's decoders. The fixture's configuration shortens the survey to 10 s, and
// family_for() advances the clock while it collects the decoded packets and, on request, the raw
// frames as well. One test follows the receiver from survey to held position, so its steps depend
// on the time already run. The other compares packet lengths with a recorded capture.
class SimTiming : public SimTest {
 protected:
  static fd::sim::Config timing_config() {
    fd::sim::Config c = test_config();  // warm: a fix after 3 s
    c.model = fd::sim::Model::Timing;
    c.survey_s = 10;
    return c;
  }
  // The packets of the next `ms`, decoded where they are the family's.
  std::vector<FamilyPacket> family_for(int64_t ms, std::vector<Frame>* all = nullptr) {
    std::vector<FamilyPacket> out;
    for (const Frame& f : run_for(ms)) {
      // The raw list also keeps the frames that the family decoder does not recognise, so that
      // their ids can be checked.
      if (all) all->push_back(f);
      FamilyPacket p;
      if (gps_decode_family(f.id, f.data.data(), static_cast<int16_t>(f.data.size()), &p) == GPS_OK &&
          p.kind != FamilyKind::none)
        out.push_back(p);
    }
    return out;
  }
};

TEST_F(SimTiming, SurveysThenHoldsItsPositionAndTellsItsTime) {
  start(timing_config());
  s->advance(4000);  // fixed
  std::vector<Frame> frames;
  // Three seconds of running should bring three packets of each kind, one per second.
  const auto first = family_for(3000, &frames);
  int primary = 0, supplemental = 0, selections = 0;
  for (const FamilyPacket& p : first) {
    primary += p.kind == FamilyKind::primary_timing;
    supplemental += p.kind == FamilyKind::supplemental_timing;
    selections += p.kind == FamilyKind::selection_count;
    if (p.kind == FamilyKind::supplemental_timing) {
      const auto& r = p.as<SupplementalTimingRecord>();
      EXPECT_LT(r.survey_progress, 100);
      EXPECT_EQ(r.receiver_mode, 0);
      EXPECT_NE(r.minor_alarms & (1u << 5), 0u) << "self-survey in progress";
    }
    if (p.kind == FamilyKind::selection_count) {
      EXPECT_GE(p.as<SelectionCountRecord>().count, 4);
    }
  }
  EXPECT_EQ(primary, 3);
  EXPECT_EQ(supplemental, 3);
  EXPECT_EQ(selections, 3);
  for (const Frame& f : frames) {
    EXPECT_TRUE(f.id == 0x8F || f.id == 0x6C || f.id == 0x46 || f.id == 0x4B) << int(f.id);
  }

  // This makes 17 s since the start, while a 10 s survey that begins with the fix at 3 s ends at
  // about 13 s.
  s->advance(10000);  // surveyed
  frames.clear();
  const auto later = family_for(5000, &frames);
  bool held = false, timed = false;
  for (const FamilyPacket& p : later) {
    if (p.kind == FamilyKind::supplemental_timing) {
      const auto& r = p.as<SupplementalTimingRecord>();
      EXPECT_EQ(r.survey_progress, 100);
      EXPECT_EQ(r.receiver_mode, 7);
      EXPECT_EQ(+r.minor_alarms, 0);
      FamilyPosition pos;
      ASSERT_TRUE(gps_family_position(p, &pos));
      EXPECT_NEAR(pos.latitude * GPS_DEG_PER_RAD, 45.0, 1e-9);  // the start position, held
      EXPECT_NEAR(pos.longitude * GPS_DEG_PER_RAD, 7.0, 1e-9);
      held = true;
    }
    if (p.kind == FamilyKind::primary_timing) {
      const auto& r = p.as<PrimaryTimingRecord>();
      // Nobody asked for UTC: the date fields are GPS time, 18 s ahead.
      EXPECT_EQ(r.flags, 0);
      EXPECT_EQ(+r.utc_offset, 18);
      DateTimeRecord d{};
      ASSERT_TRUE(gps_family_time(p, &d.gps));
      gps_utc_date_time(&d, &d);
      // Adding a half before the cast rounds the seconds to the nearest whole, so 11.9999 does not
      // become 11.
      const int utc = d.time.hours * 3600 + d.time.minutes * 60 + static_cast<int>(d.time.seconds + 0.5f);
      // Adding a day before the remainder keeps the difference right across midnight: GPS 00:00:05
      // against UTC 23:59:47 is 5 - 86387 + 86400 = 18.
      EXPECT_EQ((r.hours * 3600 + r.minutes * 60 + r.seconds - utc + 86400) % 86400, 18);
      timed = true;
    }
  }
  // Without these flags the loop above would pass even if no such packet had come.
  EXPECT_TRUE(held && timed);
  // Each 0x46 frame overwrites the result, so the last one in the five seconds decides.
  bool clock_fixes = false;
  for (const Frame& f : frames)
    if (f.id == 0x46) clock_fixes = f.data.size() == 2 && f.data[0] == kHealthClockFixes;
  EXPECT_TRUE(clock_fixes) << "health status of fixes of time alone";
}

// The timing packets have the lengths a real timing receiver's have.
TEST_F(SimTiming, LengthsMatchTheRealCapture) {
  start(timing_config());
  s->advance(20000);
  std::ifstream in(FIXDESK_SOURCE_DIR "/tests/data/captures/timing-a.bin", std::ios::binary);
  const auto real = unframe(Bytes(std::istreambuf_iterator<char>(in), {}));
  ASSERT_FALSE(real.empty());
  // Both maps go from a packet's first data byte to its length. Comparing them whole also catches
  // a kind of packet that only one side sends.
  std::map<int, size_t> want, got;
  for (const Frame& f : real)
    if (f.id == 0x8F && !f.data.empty()) want[f.data[0]] = f.data.size();
  for (const Frame& f : run_for(3000))
    if (f.id == 0x8F && !f.data.empty()) got[f.data[0]] = f.data.size();
  EXPECT_EQ(got, want);
}

}  // namespace
