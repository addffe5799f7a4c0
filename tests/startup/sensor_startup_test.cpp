// The start-up and shutdown sequences with a sensor that never answers:
// the initialization data file in its sizes, the console texts in order, the
// rewritten file, the timer hook's order and the PC clock conversion.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/startup/startup.h"
#include "drivers/comm.h"
#include "platform/host/console.h"
#include "platform/pc/line.h"
#include "platform/pc/pc.h"
#include "platform/host/pc_clock.h"
#include "sensor/init_data.h"
#include "sensor/library.h"
#include "tests/startup/startup_support.h"

namespace {

// SetUp installs this as the idle hook, so timer ticks come whenever the code under test idles and
// no real timer is needed.
void fire_tick() { pc_timer_fire(); }
// Keeps a key prompt from blocking the test run.
void no_key() {}
int settle_waits = 0;
// Takes the place of the console's wait and returns at once, so no test spends the three seconds.
// It still checks the length asked for and counts the calls; the stop flag is not looked at.
void no_wait(int seconds, const std::atomic<bool>&) {
  EXPECT_EQ(seconds, 3);
  ++settle_waits;
}

constexpr const char* kNoData = "\tGPS Sensor will NOT be provided with initialization data!\n";
constexpr const char* kSummaryEmpty =
    "The following items are valid in the initialization data field:\n"
    "No SV Almanac Pages are available.\n";

// A record whose every byte is known, with some flags set.
std::vector<unsigned char> stored_record(size_t size) {
  // Byte i holds i * 7 modulo 256, so byte 36 is 252 and byte 37 is 3. Neighbouring bytes differ,
  // which lets a shifted or cut copy show up in a comparison.
  std::vector<unsigned char> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 7);
  GpsInitData flags{};
  // The flags are edited in a copy and written back. The smaller of the two sizes bounds both
  // copies, since FileSizes also asks for fewer bytes than a record has.
  std::memcpy(&flags, bytes.data(), std::min(size, sizeof flags));
  // Bits 0 and 2, which the summary prints as "(00000005)" and the pages "01 03".
  flags.almanac_mask = 5;
  // Each validity flag is set, because the byte pattern would otherwise leave arbitrary values
  // there. Just the ionosphere and position flags are on, matching the summary lines that
  // FileSizes looks for.
  flags.health_valid = 0;
  flags.ionosphere_valid = 1;
  flags.utc_valid = 0;
  flags.position_valid = 1;
  flags.time_valid = 0;
  flags.offset_valid = 0;
  std::memcpy(bytes.data(), &flags, std::min(size, sizeof flags));
  return bytes;
}

// Text-mode start-up on an in-memory COM2 that no test makes answer as a sensor. The tests share
// options, the record and the transcript; SensorStartup works on this fixture's init, so a test
// can compare it with the file afterwards.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc_reset();
    pc_console_set_utf8(false);
    line = pc_com_attach_memory(2);
    pc_set_idle_hook(fire_tick);
    settle_waits = 0;
    options.windowed = false;
    std::strcpy(options.initFilePath, home.path("gpsinit.dat").c_str());
  }
  void TearDown() override {
    // The timer hook goes first, so that no tick runs the library's part while the library is put
    // to sleep and its port is closed. This also cleans up after a test that left early through an
    // ASSERT.
    unhookTimerTick();
    gps_sleep();
    gps_comm_close();
    pc_reset();
  }

  StartupConsole console() {
    StartupConsole c;
    c.out = out.file();
    c.err = c.out;  // one transcript, in the order said
    c.waitForKey = no_key;
    c.waitSeconds = no_wait;
    return c;
  }
  // One text-mode run: start-up, then shutdown.
  std::string run() {
    // A text holds both halves of the run, because it is read after stopSensor. The startup object
    // is gone on return; what remains is in init, start_result and the file.
    SensorStartup startup(options, init, console());
    start_result = startup.startSensor();
    startup.stopSensor();
    return out.text();
  }

  TempHome home;
  Capture out;
  PcMemLine* line = nullptr;
  StartupOptions options;
  GpsInitData init{};
  int16_t start_result = 0;
};

TEST_F(StartupTest, MissingFileThenNoAnswer) {
  const std::string path = options.initFilePath;
  const std::string text = run();
  EXPECT_EQ(start_result, GPS_ERR_TIMEOUT);
  // The whole transcript is compared, so the order counts: the warning about the file, the summary
  // of an empty record, the failed initialization, then the summary again at shutdown.
  EXPECT_EQ(text, "Warning: Initialization data file '" + path + "' not found!\n" + kNoData +
                      kSummaryEmpty + "\n" + "Initializing GPS Sensor, Please Wait..." + "..." +
                      "\nERROR: Initializing GPS, Return Code = -3\n\n" + "\n" + kSummaryEmpty + "\n");
  EXPECT_EQ(settle_waits, 1);
  // The shutdown wrote the record whole.
  const auto written = read_file(path);
  // An ASSERT, because the comparison below would read past the end of a shorter file.
  ASSERT_EQ(written.size(), sizeof(GpsInitData));
  EXPECT_EQ(std::memcmp(written.data(), &init, sizeof init), 0);
}

TEST_F(StartupTest, FileSizes) {
  struct Case {
    const char* legend;
    size_t size;
    bool taken;
  };
  // One byte short is refused and leaves the record empty. One byte too many is accepted, with the
  // first 2500 bytes as the record.
  const Case cases[] = {{"2499 bytes", 2499, false}, {"2500 bytes", 2500, true}, {"2501 bytes", 2501, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // A capture for each row; the fixture's own would still hold the texts of earlier rows.
    Capture text;
    const std::string path = home.path(std::string("init-") + std::to_string(c.size));
    std::strcpy(options.initFilePath, path.c_str());
    const auto bytes = stored_record(c.size);
    write_file(path, bytes);
    // The row before may have filled the record, and a refused file must be seen to leave it
    // empty.
    init = GpsInitData{};
    StartupConsole io = console();
    io.out = text.file();
    io.err = io.out;
    SensorStartup startup(options, init, io);
    startup.startSensor();
    const std::string printed = text.text();
    const std::string warning = "Warning: Initialization data file '" + path + "' NOT correct!\n";
    EXPECT_EQ(printed.find(warning) != std::string::npos, !c.taken) << printed;
    if (c.taken) {
      // Taken whole, flags included (nothing was loaded: the sensor never answered).
      EXPECT_EQ(std::memcmp(&init, bytes.data(), sizeof init), 0);
      EXPECT_NE(printed.find("(00000005)\n01 03 \nThe Almanac Ionosphere Page is Available.\n"
                             "The last known position is stored.\n"),
                std::string::npos)
          << printed;
    } else {
      // The unary plus makes a value of the field, so the macro binds no reference to it and
      // prints a small integer as a number.
      EXPECT_EQ(+init.almanac_mask, 0u);
      EXPECT_EQ(+init.position_valid, 0);
      EXPECT_EQ(+init.ionosphere_valid, 0);
      EXPECT_NE(printed.find(warning + kNoData + kSummaryEmpty), std::string::npos) << printed;
    }
    // Shutdown rewrites the file in each row, even a refused one, so the file of 2501 bytes
    // shrinks to the record's size.
    startup.stopSensor();
    // The rewritten file holds exactly the record.
    const auto written = read_file(path);
    ASSERT_EQ(written.size(), sizeof(GpsInitData));
    EXPECT_EQ(std::memcmp(written.data(), &init, sizeof init), 0);
  }
}

TEST_F(StartupTest, OffsetFromTheCommandLineOverridesTheFile) {
  auto bytes = stored_record(2500);
  GpsInitData stored{};
  std::memcpy(&stored, bytes.data(), sizeof stored);
  // A valid 7:15 in the file competes with the -5:-30 from the command line, so the test fails if
  // the file is read after the option is applied.
  stored.offset_hours = 7;
  stored.offset_minutes = 15;
  stored.offset_valid = 1;
  std::memcpy(bytes.data(), &stored, sizeof stored);
  write_file(options.initFilePath, bytes);

  options.offsetGiven = true;
  options.offsetHours = -5;
  options.offsetMinutes = -30;
  const std::string text = run();
  EXPECT_EQ(+init.offset_hours, -5);
  EXPECT_EQ(+init.offset_minutes, -30);
  EXPECT_EQ(+init.offset_valid, 1);
  EXPECT_NE(text.find("The application has stored a local time zone offset\n"), std::string::npos);
}

TEST_F(StartupTest, IoOptionsOnly) {
  options.fullInit = false;
  const std::string text = run();
  EXPECT_NE(text.find("Initializing GPS Sensor I/O options ONLY, Please Wait......"), std::string::npos)
      << text;
  EXPECT_TRUE(file_exists(options.initFilePath));
}

TEST_F(StartupTest, WindowedModeIsQuiet) {
  options.windowed = true;
  EXPECT_EQ(run(), "");
  EXPECT_TRUE(file_exists(options.initFilePath));
}

// Without a start the file was never read, so writing here would replace stored data with an empty
// record.
TEST_F(StartupTest, StopWithoutStartWritesNothing) {
  SensorStartup startup(options, init, console());
  EXPECT_EQ(startup.stopSensor(), 0);
  EXPECT_FALSE(file_exists(options.initFilePath));
  EXPECT_EQ(out.text(), "");
}

TEST_F(StartupTest, StopRequestSkipsTheSensorInitialization) {
  SensorStartup startup(options, init, console());
  startup.stopRequest().store(true);
  // The same code as for a silent sensor; the "Stopped" text and the empty line are what tell the
  // two apart.
  EXPECT_EQ(startup.startSensor(), GPS_ERR_TIMEOUT);
  startup.stopSensor();
  const std::string text = out.text();
  EXPECT_NE(text.find("...\nStopped: the GPS Sensor was not initialized.\n\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("ERROR"), std::string::npos);
  EXPECT_EQ(line->sent(), 0u);  // nothing went to the sensor
  EXPECT_TRUE(file_exists(options.initFilePath));
}

TEST_F(StartupTest, FileThatCannotBeWritten) {
  const std::string path = home.path("no-such-dir/gpsinit.dat");
  std::strcpy(options.initFilePath, path.c_str());
  const std::string text = run();
  EXPECT_NE(text.find("Warning: Initialization data file '" + path + "' could not be opened!\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\tGPS Sensor initialization data will NOT be saved!\n"), std::string::npos);
}

TEST_F(StartupTest, RewriteLeavesNoTemporaryFiles) {
  write_file(options.initFilePath, stored_record(2500));
  run();
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(home.dir())) {
    names.push_back(entry.path().filename().string());
  }
  // The comparison covers the whole home directory, so a leftover under any name fails it.
  EXPECT_EQ(names, std::vector<std::string>{"gpsinit.dat"});
}

// The windowed mode prints nothing while it starts; what became of the
// file is kept for after the screen is restored, each line once.
TEST_F(StartupTest, WindowedModeKeepsFileNotesForLater) {
  options.windowed = true;
  const std::string path = options.initFilePath;
  // The FIFO row also guards against a hang: a plain blocking open for reading would wait for a
  // writer that never comes.
  const struct {
    const char* legend;
    std::function<void()> make;
    std::string notes;
  } rows[] = {
      {"record", [&] { write_file(path, stored_record(sizeof(GpsInitData))); }, ""},
      {"FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, path + ": not a regular file\n"},
      {"one byte too many", [&] { write_file(path, stored_record(2501)); },
       "Note: Initialization data file '" + path + "' had 2501 bytes, not 2500: it is kept as '" +
           path + ".bad'\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    // Each row leaves a file at this path, and mkfifo fails on an existing name. Removing a file
    // that is not there is no error.
    std::filesystem::remove(path);
    std::filesystem::remove(path + ".bad");
    r.make();
    SensorStartup startup(options, init, console());
    startup.startSensor();
    startup.stopSensor();
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(startup.fileNotes(), r.notes);
  }
}

TEST_F(StartupTest, DeviceThatCannotBeOpenedIsNamed) {
  const std::string device = home.path("no-such-tty");
  std::strcpy(options.commDevice, device.c_str());
  const std::string text = run();
  const std::string reason = "Error: The GPS sensor's port cannot be opened: " + device + ": ";
  ASSERT_NE(text.find(reason), std::string::npos) << text;
  EXPECT_EQ(text.find("Initializing GPS"), std::string::npos) << "no initialization on no line";
}

// Any -c number opens some COM port (out-of-range ones the first, or the
// one this edition has); whichever it is, a device it cannot open is named.
TEST_F(StartupTest, DeviceOfEveryPortNumberIsNamedWhenItCannotBeOpened) {
  for (const int16_t port : {1, 2, 3, 4, 0, 5, 7, -1, 32767}) {
    SCOPED_TRACE("-c " + std::to_string(port));
    const std::string device = home.path("no-such-tty-" + std::to_string(port));
    // The device is set on the port that the start-up will choose, so the number must go through
    // the same mapping: 7 becomes COM1. A new name for each row keeps an old error from matching.
    ASSERT_EQ(pc_com_set_device(sensorComPort(port), device.c_str()), 0);
    options.commPort = port;
    Capture text;
    StartupConsole io = console();
    io.out = text.file();
    io.err = io.out;
    SensorStartup startup(options, init, io);
    startup.startSensor();
    startup.stopSensor();
    EXPECT_EQ(startup.portOpenError().rfind(device + ": ", 0), 0u) << startup.portOpenError();
    EXPECT_NE(text.text().find("Error: The GPS sensor's port cannot be opened: " + device + ": "),
              std::string::npos)
        << text.text();
  }
}

// ---- timer hook --------------------------------------------------------------

int previous_calls = 0;
// Starts as true, so the test's EXPECT_FALSE can pass only if the handler really ran and stored
// false.
bool previous_saw_interrupts = true;
uint32_t packets_when_previous_ran = 0;
void previous_handler() {
  ++previous_calls;
  previous_saw_interrupts = int_enabled();
  packets_when_previous_ran = gps_packet_count();
}

TEST_F(StartupTest, TickRunsPreviousHandlerThenLibraryTick) {
  // Without the idle hook the one explicit pc_timer_fire below is the sole tick, which makes the
  // count of 1 exact.
  pc_set_idle_hook(nullptr);
  // Must come before hookTimerTick, which saves the vector it finds and calls it on each tick.
  dos_set_vector(0x08, previous_handler);
  previous_calls = 0;
  ASSERT_EQ(gps_open(), 0);
  gps_comm_open(2);
  hookTimerTick();
  // If the second call saved the vector again, it would save the hook itself, and a tick would
  // call itself without end.
  hookTimerTick();  // a second hook keeps the first saved vector
  ASSERT_EQ(gps_wake(), 0);
  const uint8_t packet[] = {0x10, 0x46, 0x00, 0x00, 0x10, 0x03};
  line->write(packet, sizeof packet);
  ASSERT_TRUE(pc_timer_fire());
  EXPECT_EQ(previous_calls, 1);
  EXPECT_FALSE(previous_saw_interrupts);   // before interrupts were enabled
  EXPECT_EQ(packets_when_previous_ran, 0u);  // and before the library tick
  EXPECT_EQ(gps_packet_count(), 1u);
  unhookTimerTick();
  EXPECT_EQ(dos_get_vector(0x08), previous_handler);
  unhookTimerTick();  // harmless twice
  EXPECT_EQ(dos_get_vector(0x08), previous_handler);
}

// ---- PC clock ------------------------------------------------------------------

TEST(PcClockToGpsTime, ReadsTheClockInUtc) {
  using namespace std::chrono;
  struct Case {
    const char* legend;
    PcDateTime utc;
    year_month_day utc_day;
    double utc_seconds_of_day;
  };
  // Worked out for the second row: 16870 days since 6 January 1980 are exactly 2410 weeks, so the
  // time of week is just 5412.5 seconds. The leap day is day 4 of week 2303: 4 * 86400 + 43200 =
  // 388800. The last number of each clock time is in hundredths, so 50 adds half a second.
  const Case cases[] = {
      {"the last second of a year", {2023, 12, 31, 23, 59, 59, 50}, year{2023} / 12 / 31,
       23 * 3600 + 59 * 60 + 59.5},
      {"a week's first day", {2026, 3, 15, 1, 30, 12, 50}, year{2026} / 3 / 15,
       1 * 3600 + 30 * 60 + 12.5},
      {"leap day", {2024, 2, 29, 12, 0, 0, 0}, year{2024} / 2 / 29, 12 * 3600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    FakePcClock clock(c.utc);
    pc_clock_install(&clock);
    GpsTimeRecord t{};
    // A value that cannot be the result, so the 0 expected below proves that the function sets the
    // field.
    t.utc_offset = 99;
    pcClockToGpsTime(&t);
    // The fake clock is a local of this pass, so it is taken out before it goes out of scope.
    pc_clock_install(nullptr);
    // Whole days from the start of GPS time. No leap seconds are added to the expected value: the
    // clock's UTC reading is counted as it stands.
    const long days = (sys_days(c.utc_day) - sys_days(year{1980} / 1 / 6)).count();
    EXPECT_EQ(+t.week, days / 7);
    EXPECT_NEAR(+t.time_of_week, (days % 7) * 86400.0 + c.utc_seconds_of_day, 0.01);
    EXPECT_EQ(+t.utc_offset, 0.0f);
  }
}

}  // namespace
