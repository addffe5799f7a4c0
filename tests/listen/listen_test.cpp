// Listen-only and recording on their own: the options, the recorder's
// files, and the monitor's logic when nothing may be asked of the sensor
// (its satellite table from the packets that pass).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <string>
#include <vector>

#include "app/monitor/heard_sky.h"
#include "app/monitor/monitor_model.h"
#include "app/startup/recorder.h"
#include "app/startup/startup.h"
#include "platform/edition.h"
#include "sensor/init_data.h"
#include "tests/monitor/fake_sensor.h"
#include "tests/startup/startup_support.h"

namespace {

// ---- the recorder -------------------------------------------------------------------

std::vector<unsigned char> bytes(std::initializer_list<int> list) {
  std::vector<unsigned char> v;
  for (int b : list) v.push_back(static_cast<unsigned char>(b));
  return v;
}

// A put() byte reaches the file only with flush() or close(): the 0x10 put after the first flush
// is missing from the next read and there after close(). The final 8 bytes are 2 from before, 5
// flushed and 1 written by close().
TEST(ByteRecorder, AppendsEveryByteAsItCame) {
  TempHome home;
  const std::string path = home.path("rec.bin");
  write_file(path, bytes({0x10, 0x84}));  // an earlier session's
  ByteRecorder r;
  std::string why;
  ASSERT_TRUE(r.open(path, &why)) << why;
  for (int b : {0x10, 0x10, 0x03, 0x00, 0xFF}) r.put(static_cast<uint8_t>(b));
  EXPECT_EQ(r.flush(), "");
  r.put(0x10);
  EXPECT_EQ(read_file(path), bytes({0x10, 0x84, 0x10, 0x10, 0x03, 0x00, 0xFF}));
  EXPECT_EQ(r.close(), "");
  EXPECT_EQ(read_file(path), bytes({0x10, 0x84, 0x10, 0x10, 0x03, 0x00, 0xFF, 0x10}));
  r.put(0x42);  // closed: nothing
  EXPECT_EQ(r.flush(), "");
  EXPECT_EQ(read_file(path).size(), 8u);
}

// Each round puts two thirds of the ring and flushes, so nothing is lost, but the second round
// runs from 2/3 to 4/3 of the ring and so crosses its end.
TEST(ByteRecorder, WrapsAroundItsRing) {
  TempHome home;
  const std::string path = home.path("rec.bin");
  ByteRecorder r;
  std::string why;
  ASSERT_TRUE(r.open(path, &why));
  std::vector<unsigned char> expected;
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < ByteRecorder::kRingSize * 2 / 3; ++i) {
      // Adding the round gives each index another value, so a round written out twice would not
      // pass for the next one.
      const auto b = static_cast<uint8_t>(i * 7 + round);
      r.put(b);
      expected.push_back(b);
    }
    EXPECT_EQ(r.flush(), "");
  }
  EXPECT_EQ(read_file(path), expected);
}

// The ring holds exactly kRingSize bytes. Of kRingSize + 5 puts without a flush the last 5 are
// dropped and counted; the flush makes room, so the file ends with kRingSize + 1 bytes.
TEST(ByteRecorder, FullRingIsToldOnceAndTheRecordingGoesOn) {
  TempHome home;
  ByteRecorder r;
  std::string why;
  ASSERT_TRUE(r.open(home.path("rec.bin"), &why));
  for (std::size_t i = 0; i < ByteRecorder::kRingSize + 5; ++i) r.put(1);
  EXPECT_NE(r.flush().find("5 bytes came while it could not be written out"), std::string::npos);
  r.put(2);
  EXPECT_EQ(r.flush(), "");
  EXPECT_EQ(read_file(home.path("rec.bin")).size(), ByteRecorder::kRingSize + 1);
}

TEST(ByteRecorder, FileThatCannotBeOpened) {
  TempHome home;
  ByteRecorder r;
  std::string why;
  EXPECT_FALSE(r.open(home.path("none/rec.bin"), &why));
  EXPECT_EQ(why, home.path("none/rec.bin") + ": No such file or directory");
  EXPECT_FALSE(r.recording());
  // Without an open file put() drops the byte, and flush() has nothing to report.
  r.put(1);
  EXPECT_EQ(r.flush(), "");
}

// A recording that has stopped takes nothing more and tells nothing more.
void expectStopped(ByteRecorder& r) {
  EXPECT_FALSE(r.recording());
  r.put(1);
  EXPECT_EQ(r.flush(), "");
  EXPECT_EQ(r.close(), "");
}

// A write that fails (here: past the file size limit) is told once and
// ends the recording.
TEST(ByteRecorder, FailedWriteIsToldOnce) {
  TempHome home;
  ByteRecorder r;
  std::string why;
  ASSERT_TRUE(r.open(home.path("rec.bin"), &why));
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4;
  setrlimit(RLIMIT_FSIZE, &small);
  for (int i = 0; i < 10; ++i) r.put(static_cast<uint8_t>(i));
  const std::string told = r.flush();
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(told, "Recording to '" + home.path("rec.bin") + "' stopped: File too large");
  expectStopped(r);
}

// A FIFO is opened without waiting for a reader (none: refused at once),
// a full one takes the rest at a later flush, and a reader that leaves
// stops the recording with one message, not the program with SIGPIPE.
TEST(ByteRecorder, FifoNeverWaitsAndItsReaderMayLeave) {
  TempHome home;
  const std::string path = home.path("rec.fifo");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  ByteRecorder r;
  std::string why;
  EXPECT_FALSE(r.open(path, &why));
  EXPECT_EQ(why, path + ": a FIFO that nobody reads");
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(r.open(path, &why)) << why;
  const std::size_t many = ByteRecorder::kRingSize - 1;  // more than the FIFO holds
  for (std::size_t i = 0; i < many; ++i) r.put(static_cast<uint8_t>(i % 251));
  std::vector<unsigned char> got;
  for (int round = 0; round < 100 && got.size() < many; ++round) {
    EXPECT_EQ(r.flush(), "");
    unsigned char buffer[4096];
    for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) got.insert(got.end(), buffer, buffer + n);
  }
  ASSERT_EQ(got.size(), many);
  for (std::size_t i = 0; i < many; ++i) ASSERT_EQ(got[i], i % 251) << i;
  close(reader);
  const auto old_handler = signal(SIGPIPE, SIG_IGN);  // as the program has it
  r.put(1);
  EXPECT_EQ(r.flush(), "Recording to '" + path + "' stopped: " + std::strerror(EPIPE));
  signal(SIGPIPE, old_handler);
  expectStopped(r);
}

// Never a terminal or any other device (the sensor's line would send what
// it received), nor a directory; nothing reaches them.
TEST(ByteRecorder, RefusesDevicesAndTheLineItself) {
  TempHome home;
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  ASSERT_EQ(mkdir(home.path("dir").c_str(), 0700), 0);
  ASSERT_EQ(symlink(ptsname(terminal), home.path("line").c_str()), 0);
  for (const std::string& path : {std::string(ptsname(terminal)), home.path("line"), home.path("dir")}) {
    SCOPED_TRACE(path);
    ByteRecorder r;
    std::string why;
    EXPECT_FALSE(r.open(path, &why));
    EXPECT_EQ(why, path + ": not a regular file or FIFO");
    r.put(0x10);
    EXPECT_EQ(r.flush(), "");
  }
  char byte;
  EXPECT_EQ(read(terminal, &byte, 1), -1);  // nothing was written
  close(terminal);
}

// ---- the heard satellite table ------------------------------------------------------

TrackingStatusRecord trackingOf(uint8_t sv, float level, float elevationRadians) {
  TrackingStatusRecord t{};
  t.sv = sv;
  t.signal_level = level;
  t.elevation = elevationRadians;
  return t;
}

// Satellite n goes into slot n - 1 and bit n - 1: 17 fills tracking[16] and sets 0x10000. `sv`
// must be 1 to 32; 0 would index before the array.
void hearTracking(monitor::HeardPackets& p, uint8_t sv, float level, float elevation) {
  p.tracking[sv - 1] = trackingOf(sv, level, elevation);
  p.tracking_mask |= uint32_t{1} << (sv - 1);
}

TEST(HeardSky, TableBySvNumberAgedOut) {
  monitor::HeardSky sky;
  monitor::HeardPackets news;
  // 17 is heard before 3, so the order checked below comes from the table and not from arrival.
  hearTracking(news, 17, 40.0f, 0.5f);
  hearTracking(news, 3, 35.0f, 1.0f);
  sky.take(news);
  EXPECT_TRUE(sky.takeChanged());
  // takeChanged() clears the flag it returns.
  EXPECT_FALSE(sky.takeChanged());
  monitor::SatelliteEntry entries[monitor::kTableEntries];
  TrackingStatusRecord tracks[monitor::kTableEntries];
  ASSERT_EQ(sky.table(entries, tracks), 2);
  EXPECT_EQ(entries[0].sv, 3);
  EXPECT_FLOAT_EQ(entries[0].level, 35.0f);
  // The record holds radians, the table degrees: 1.0 rad is 57.2958.
  EXPECT_NEAR(entries[0].elevation, 57.2958f, 1e-3);
  EXPECT_EQ(entries[1].sv, 17);
  EXPECT_EQ(tracks[1].sv, 17);

  // A level list: new levels; a satellite only in the list has no elevation.
  monitor::HeardPackets list;
  list.levels_count = 1;
  list.levels.count = 2;
  list.levels.entry[0] = {17, 44.0f};
  list.levels.entry[1] = {5, 30.0f};
  sky.take(list);
  EXPECT_TRUE(sky.takeChanged());
  ASSERT_EQ(sky.table(entries, tracks), 3);
  EXPECT_EQ(entries[1].sv, 5);
  EXPECT_FLOAT_EQ(entries[1].elevation, 0.0f);
  // 5 has moved 17 on to index 2. Its level is the list's 44, while its elevation is still the 0.5
  // rad (28.6479 degrees) of the earlier tracking packet.
  EXPECT_FLOAT_EQ(entries[2].level, 44.0f);
  EXPECT_NEAR(entries[2].elevation, 28.6479f, 1e-3);

  // Heard again within the period: stays; not heard: leaves after it.
  for (int s = 0; s < monitor::HeardSky::kKeepSeconds; ++s) {
    // Each pass ages the table by a second and then hears only 3 again, so 5 and 17 grow
    // kKeepSeconds old while 3 starts afresh.
    sky.second();
    monitor::HeardPackets again;
    hearTracking(again, 3, 36.0f, 1.0f);
    sky.take(again);
  }
  // Drops the change flag left by the loop, so that the next one can come only from the second
  // that removes 5 and 17.
  sky.takeChanged();
  sky.second();
  EXPECT_TRUE(sky.takeChanged());
  ASSERT_EQ(sky.table(entries, tracks), 1);
  EXPECT_EQ(entries[0].sv, 3);
}

TEST(HeardSky, RefusesWhatIsNoSatellite) {
  monitor::HeardSky sky;
  monitor::HeardPackets list;
  list.levels_count = 1;
  list.levels.count = 3;
  // 0 and 33 lie just outside the valid numbers 1 to 32; 32 is the highest that must stay.
  list.levels.entry[0] = {0, 44.0f};
  list.levels.entry[1] = {33, 30.0f};
  list.levels.entry[2] = {32, 30.0f};
  sky.take(list);
  monitor::SatelliteEntry entries[monitor::kTableEntries];
  TrackingStatusRecord tracks[monitor::kTableEntries];
  ASSERT_EQ(sky.table(entries, tracks), 1);
  EXPECT_EQ(entries[0].sv, 32);
  // At most a table's worth.
  monitor::HeardPackets many;
  // More satellites than the table has room for: table() must stop at kTableEntries, the size of
  // both arrays it fills.
  for (uint8_t sv = 1; sv <= 20; ++sv) hearTracking(many, sv, 30.0f, 0.2f);
  sky.take(many);
  EXPECT_EQ(sky.table(entries, tracks), monitor::kTableEntries);
}

// ---- the monitor's logic when it only listens ----------------------------------------

class ListeningSensor : public monitor_test::FakeSensor {
 public:
  monitor::HeardPackets* heard = nullptr;
  // Keeps the model's own packet store, so that a test can put packets in it as if they had just
  // passed on the line.
  int16_t watchPassing(monitor::HeardPackets* h) override {
    heard = h;
    return 0;
  }
};

TEST(ListenModel, AsksNothingAndDrawsWhatPasses) {
  ListeningSensor sensor;
  monitor_test::RecordingScreen screen;
  GpsInitData init{};
  monitor::MonitorModel model(sensor, screen, init);
  model.installHooks();
  model.listenOnly();
  ASSERT_NE(sensor.heard, nullptr);
  sensor.reopens = 1;  // the line came back: no I/O options sent either
  for (int second = 0; second < 70; ++second) {
    model.processNotifications();
    model.watchSensor(monitor::MonitorModel::Clock::now());
    model.startSatelliteCycle();
    model.startAlmanacLoad();
    screen.put(model.drawValues(false));
  }
  EXPECT_EQ(sensor.almanacQueries, 0);
  EXPECT_EQ(sensor.levelRequests, 0);
  EXPECT_TRUE(sensor.trackingAsked.empty());
  EXPECT_TRUE(sensor.pagesAsked.empty());
  EXPECT_EQ(sensor.ioOptionsResent, 0);
  EXPECT_TRUE(screen.errors.empty());

  hearTracking(*sensor.heard, 9, 41.5f, 0.25f);
  if constexpr (!fd::kEdition106) {
    sensor.heard->machine_count = 1;
    sensor.heard->machine.status_flags = kMachineAlmanacIncomplete;
  }
  model.processNotifications();
  screen.put(model.drawValues(false));
  EXPECT_EQ(model.satelliteCount(), 1);
  EXPECT_EQ(model.satellite(0).sv, 9);
  EXPECT_EQ(screen.cells.text(4, 12, 3), "# 9");
  EXPECT_EQ(screen.cells.text(17, 12, 6), " 14.3\370");  // 0.25 rad
  if constexpr (!fd::kEdition106) {
    EXPECT_EQ(screen.writesAt(monitor::kAlmanacStateAt), std::vector<std::string>{"Almanac not OK"});
  }
}

// A failed watch gives one error on the screen, and the model stays in listen-only instead of
// going back to asking the sensor.
TEST(ListenModel, WatchThatCannotBeSetUpIsReported) {
  monitor_test::FakeSensor sensor;  // offers no watches
  monitor_test::RecordingScreen screen;
  GpsInitData init{};
  monitor::MonitorModel model(sensor, screen, init);
  model.listenOnly();
  EXPECT_EQ(screen.errors, std::vector<std::string>{"Could not watch the satellite packets !!"});
  EXPECT_TRUE(model.listening());
}

}  // namespace
