// The almanac loader against scripted page answers.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "app/monitor/almanac_loader.h"
#include "platform/edition.h"
#include "sensor/codecs.h"
#include "tests/monitor/fake_sensor.h"

namespace {

using monitor::kAlmanacStatusAt;
using monitor::PageKind;
using monitor_test::FakeSensor;
using monitor_test::RecordingScreen;

constexpr uint8_t kReference = 7;
constexpr int16_t kWeek = 0x0101;  // the same in either byte order

// A page answer as the sensor would send it, after decoding.
std::vector<uint8_t> page(uint8_t type, uint8_t sv) {
  const int body = page_body_length(type);
  std::vector<uint8_t> p(kPageHeaderSize + body, 0);
  p[0] = PAGE_OP_PAGE;
  p[1] = type;
  p[2] = sv;
  p[3] = static_cast<uint8_t>(body);
  uint8_t* b = p.data() + kPageHeaderSize;
  if (type == PAGE_ALMANAC) {
    b[offsetof(AlmanacPage, reference)] = kReference;
    std::memcpy(b + offsetof(AlmanacPage, week), &kWeek, 2);
    b[10] = sv;  // something of the satellite's own
  } else if (type == PAGE_HEALTH) {
    b[offsetof(HealthPage, reference)] = kReference;
    std::memcpy(b + offsetof(HealthPage, week), &kWeek, 2);
  }
  return p;
}

class AlmanacLoaderTest : public ::testing::Test {
 protected:
  FakeSensor sensor;
  RecordingScreen screen;
  GpsInitData stored{};
  monitor::AlmanacLoader loader{sensor, screen, stored};
  // Page bodies changed on their way (by satellite number), for the
  // consistency cases.
  std::vector<uint8_t> (*answerFor)(uint8_t type, uint8_t sv) = page;

  // Answers the page asked for last, then runs the page step.
  void answer() {
    const auto& asked = sensor.pagesAsked.back();
    const std::vector<uint8_t> p = answerFor(monitor::pageTypeOf(asked.kind), asked.sv);
    sensor.deliverPage(p.data(), static_cast<int>(p.size()));
    loader.pageStep();
  }
  void runLoad() {
    loader.start();
    while (loader.loading()) answer();
  }
  std::vector<std::string> statusTexts() const { return screen.writesAt(kAlmanacStatusAt); }
};

TEST_F(AlmanacLoaderTest, FullLoadShowsEveryStepAndStoresThePages) {
  stored.almanac_pages[5][10] = 0xEE;  // an older stored almanac, replaced
  runLoad();

  std::vector<std::string> want = {"Alm Page # 1 Requested"};
  for (int n = 1; n <= 32; ++n) want.push_back(monitor::almanacPageText(n));
  want.insert(want.end(), {"Alm UTC Page Requested ", "Alm Ion Page Requested ", "Health Page Requested  "});
  want.push_back(fd::kEdition106 ? "Almanac Load Completed " : std::string(23, ' '));
  EXPECT_EQ(statusTexts(), want);
  EXPECT_EQ(want[1], "Alm Page # 1 Requested");
  EXPECT_EQ(want[32], "Alm Page #32 Requested");
  EXPECT_EQ(sensor.pagesAsked.size(), 36u);
  if constexpr (!fd::kEdition106) {
    EXPECT_EQ(screen.writesAt(monitor::kAlmanacStateAt), (std::vector<std::string>{"Almanac OK    "}));
  }

  EXPECT_EQ(+stored.almanac_mask, 0xFFFFFFFFu);
  EXPECT_EQ(+stored.health_valid, 1);
  EXPECT_EQ(+stored.ionosphere_valid, 1);
  EXPECT_EQ(+stored.utc_valid, 1);
  for (int k = 0; k < 32; ++k) {
    SCOPED_TRACE(k);
    const std::vector<uint8_t> p = page(PAGE_ALMANAC, static_cast<uint8_t>(k + 1));
    EXPECT_EQ(std::memcmp(stored.almanac_pages[k], p.data(), p.size()), 0);
  }
  EXPECT_EQ(stored.health_page[1], PAGE_HEALTH);
  EXPECT_EQ(stored.ionosphere_page[1], PAGE_IONOSPHERE);
  EXPECT_EQ(stored.utc_page[1], PAGE_UTC);
  EXPECT_EQ(gps_almanac_complete(&stored), 1);
  EXPECT_FALSE(loader.loading());
  EXPECT_TRUE(screen.errors.empty());

  // The state stays known: the next start loads again without asking.
  const int queries = sensor.almanacQueries;
  runLoad();
  EXPECT_EQ(sensor.almanacQueries, queries);
  EXPECT_EQ(sensor.pagesAsked.size(), 72u);
}

TEST_F(AlmanacLoaderTest, IncompleteAlmanacAsksNoPage) {
  sensor.almanacComplete = false;
  loader.start();
  loader.start();
  EXPECT_TRUE(sensor.pagesAsked.empty());
  EXPECT_FALSE(loader.loading());
  EXPECT_EQ(sensor.almanacQueries, 2);  // asked again at every start
  if constexpr (fd::kEdition106) {
    EXPECT_EQ(screen.cells.text(50, 3, 23), "Almanac Not Available..");
  } else {
    EXPECT_EQ(screen.cells.text(11, 4, 14), "Almanac not OK");
    EXPECT_TRUE(statusTexts().empty());
  }
}

TEST_F(AlmanacLoaderTest, InconsistentLoadIsNotStored) {
  answerFor = [](uint8_t type, uint8_t sv) {
    std::vector<uint8_t> p = page(type, sv);
    if (type == PAGE_ALMANAC && sv == 9) {
      const int16_t older = kWeek - 1;
      std::memcpy(p.data() + kPageHeaderSize + offsetof(AlmanacPage, week), &older, 2);
    }
    return p;
  };
  stored.almanac_mask = 5;
  runLoad();
  EXPECT_EQ(+stored.almanac_mask, 5u);  // the previous stored almanac stays
  EXPECT_EQ(+stored.health_valid, 0);
  EXPECT_EQ(+loader.workingCopy().almanac_mask, 0xFFFFFFFFu);
}

TEST_F(AlmanacLoaderTest, UnhealthySatelliteMayNotMatch) {
  answerFor = [](uint8_t type, uint8_t sv) {
    std::vector<uint8_t> p = page(type, sv);
    if (type == PAGE_HEALTH) p[kPageHeaderSize + offsetof(HealthPage, sv_health) + 8] = 0x3F;  // SV 9
    if (type == PAGE_ALMANAC && sv == 9) p[kPageHeaderSize + offsetof(AlmanacPage, reference)] = 99;
    return p;
  };
  runLoad();
  EXPECT_EQ(+stored.almanac_mask, 0xFFFFFFFFu);
  EXPECT_EQ(+stored.health_valid, 1);
}

TEST_F(AlmanacLoaderTest, RequestFailuresEndTheLoad) {
  struct Case {
    const char* legend;
    int refuse;  // 0-based number of the request refused
    const char* box;
  } cases[] = {
      {"first page", 0, "\003Failure requesting SV Page!"},
      {"first page again", 1, "Failure requesting SV Page !!!"},
      {"page 32", 32, "Failure requesting SV Page !!!"},
      {"UTC", 33, "Failure requesting UTC Page !!"},
      {"ionosphere", 34, "Failure requesting Ion Page !!"},
      {"health", 35, "Failure requesting Health Page!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    sensor.pagesAsked.clear();
    screen.errors.clear();
    sensor.refuseAfter = c.refuse;
    runLoad();
    EXPECT_EQ(screen.errors, (std::vector<std::string>{c.box}));
    EXPECT_FALSE(loader.loading());
    EXPECT_EQ(+stored.health_valid, 0);
  }
}

TEST_F(AlmanacLoaderTest, AbortCancelsAndForgetsTheState) {
  loader.start();
  for (int i = 0; i < 10; ++i) answer();
  EXPECT_EQ(loader.pageIndex(), 10);
  loader.abort();
  EXPECT_FALSE(loader.loading());
  EXPECT_FALSE(loader.almanacComplete());
  EXPECT_EQ(sensor.cancelled.size(), 1u);
  EXPECT_EQ(screen.cells.text(50, 3, 23), fd::kEdition106 ? "Almanac Load Aborted..." : std::string(23, ' '));
  EXPECT_EQ(+stored.almanac_mask, 0u);  // partial pages are not stored

  // A late answer does nothing; abort without a load does nothing.
  *sensor.pageDone = 1;
  loader.pageStep();
  EXPECT_EQ(sensor.pagesAsked.size(), 11u);
  loader.abort();
  EXPECT_EQ(sensor.cancelled.size(), 1u);

  const int queries = sensor.almanacQueries;
  loader.start();  // asks the sensor again
  EXPECT_EQ(sensor.almanacQueries, queries + 1);
}

TEST_F(AlmanacLoaderTest, AnotherPageThanTheOneAskedForIsNotTaken) {
  loader.start();
  answer();  // satellite 1, first time
  // Satellite 1 is asked for again and the sensor answers with satellite 3;
  // then satellite 2 is asked for and it answers with a whole ephemeris page
  // (longer than a page place).
  std::vector<uint8_t> wrong = page(PAGE_ALMANAC, 3);
  sensor.deliverPage(wrong.data(), static_cast<int>(wrong.size()));
  loader.pageStep();
  answer();  // satellite 1 again: index 1 -> 2
  EXPECT_EQ(loader.pageIndex(), 2);
  std::vector<uint8_t> ephemeris(kPageHeaderSize + 167, 0xAB);
  ephemeris[0] = PAGE_OP_PAGE;
  ephemeris[1] = PAGE_EPHEMERIS;
  ephemeris[2] = 2;
  ephemeris[3] = 167;
  sensor.deliverPage(ephemeris.data(), static_cast<int>(ephemeris.size()));
  loader.pageStep();
  EXPECT_EQ(loader.pageIndex(), 2);  // still waiting for satellite 2
  EXPECT_NE(loader.workingCopy().almanac_pages[2][0], 0xAB);
  answer();
  EXPECT_EQ(loader.pageIndex(), 3);
  EXPECT_EQ(loader.workingCopy().almanac_pages[1][2], 2);
}

}  // namespace
