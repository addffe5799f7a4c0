// The details window end to end: the edition's program in tmux against the
// simulator (fixed seed and start time). The values it shows are read back
// and found among those the simulator sent (its transcript).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "platform/edition.h"
#include "tests/app_shell/e2e_support.h"

namespace {

using namespace e2e;

constexpr const char* kTitle = "FIELDNAV APPLICATION DEMONSTRATION";
constexpr const char* kDetailsTitle = "Details";

double field(const std::string& line, const std::string& name) {
  const std::size_t at = line.find(" " + name + "=");
  return at == std::string::npos ? NAN : std::strtod(line.c_str() + at + name.size() + 2, nullptr);
}

// Whether a packet line of `kind` (" TX 84 ") in the transcript has each
// named field within its tolerance of the value given.
struct Want {
  const char* name;
  double value;
  double tolerance;
};
bool sent(const std::string& transcript, const char* kind, std::initializer_list<Want> wants) {
  std::istringstream lines(transcript);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(kind) == std::string::npos) continue;
    bool all = true;
    for (const Want& w : wants) all = all && std::fabs(field(line, w.name) - w.value) <= w.tolerance;
    if (all) return true;
  }
  return false;
}

// The value after `label` on the screen's row that holds it (the label at
// the row's start or after three blanks; the value up to the next three).
std::string valueOf(const std::string& screen, const std::string& label) {
  const std::regex row("(?:║|   )" + label + " +([^ ║\n]+( [^ ║\n]+| {1,2}[^ ║\n]+)*)");
  std::smatch m;
  return std::regex_search(screen, m, row) ? m[1].str() : "";
}

class Details : public ::testing::Test {
 protected:
  void start() {
    writeFile(scratch_.dir + "/FIXDESK.CFG", "5,02:00,FIXDESK.LOG");
    const std::string edition = fd::kEdition106 ? " --edition 106" : "";
    sim_ = std::make_unique<Simulator>(scratch_.dir + "/gps",
                                       "--start warm --warm-fix-delay 1 --seed 5 --start-time 2024-03-01T12:00:00" +
                                           edition + " --transcript " + quote(scratch_.dir + "/sim.txt"));
    const std::string program = fd::kEdition106 ? kFixdesk6 : kFixdesk;
    term_ = std::make_unique<Terminal>(scratch_.dir, quote(program) + " -c " + quote(scratch_.dir + "/gps"));
    ASSERT_TRUE(term_->waitFor(kTitle, 20)) << term_->screen();
    ASSERT_TRUE(term_->waitFor("MODE:")) << term_->screen();
  }
  std::string transcript() const { return readFile(scratch_.dir + "/sim.txt"); }
  // Waits until the window shows a fix, the software and a satellite.
  void waitForValues() {
    ASSERT_TRUE(term_->waitFor(kDetailsTitle)) << term_->screen();
    ASSERT_TRUE(waitUntil([&] {
      const std::string s = term_->screen();
      return valueOf(s, "UTC") != "-" && valueOf(s, "Latitude") != "-" && valueOf(s, "Software") != "-" &&
             s.find("B/s") != std::string::npos && s.find("yes") != std::string::npos;
    }, 30)) << term_->screen();
  }

  Scratch scratch_;
  std::unique_ptr<Simulator> sim_;
  std::unique_ptr<Terminal> term_;
};

TEST_F(Details, F7ShowsWhatTheSensorSentAndUSwitchesTheUnits) {
  start();
  term_->keys("F7");
  waitForValues();
  const std::string screen = term_->screen();
  const std::string all = transcript();
  // The window covers the desktop.
  EXPECT_NE(term_->line(1).find(kDetailsTitle), std::string::npos) << screen;
  // UTC in ISO 8601, minutes after the simulator's start; local time two
  // hours on (the configuration file's offset).
  EXPECT_TRUE(std::regex_match(valueOf(screen, "UTC"), std::regex("2024-03-01T12:0\\d:\\d\\dZ"))) << screen;
  EXPECT_TRUE(std::regex_match(valueOf(screen, "Local"), std::regex("2024-03-01 14:0\\d:\\d\\d \\+02:00"))) << screen;
  // Position and height as sent, decimal degrees first.
  const std::string latitude = valueOf(screen, "Latitude");
  const std::string longitude = valueOf(screen, "Longitude");
  const std::string height = valueOf(screen, "Height");
  EXPECT_TRUE(sent(all, " TX 84 ", {{"lat", std::strtod(latitude.c_str(), nullptr), 1.5e-6},
                                    {"lon", std::strtod(longitude.c_str(), nullptr), 1.5e-6},
                                    {"alt", std::strtod(height.c_str(), nullptr), 0.051}}))
      << screen;
  EXPECT_TRUE(std::regex_search(latitude, std::regex("° +\\d+°\\d\\d'\\d\\d\\.\\d\\d\" [NS]$"))) << latitude;
  // The program's I/O options ask for heights above the ellipsoid.
  EXPECT_NE(height.find(" m above ellipsoid (HAE)"), std::string::npos) << height;
  // Climb: the up velocity sent, in m/s.
  EXPECT_TRUE(sent(all, " TX 56 ", {{"up", std::strtod(valueOf(screen, "Climb").c_str(), nullptr), 0.0051}}))
      << screen;
  EXPECT_NE(valueOf(screen, "Speed").find(" km/h"), std::string::npos) << screen;
  // The receiver and the line.
  EXPECT_EQ(valueOf(screen, "Software"), fd::kEdition106 ? "1.06 1995-03-14" : "1.08 1996-06-12") << screen;
  EXPECT_EQ(valueOf(screen, "Receiver"), "Doing Fixes") << screen;
  EXPECT_EQ(valueOf(screen, "Device"), "COM2 " + scratch_.dir + "/gps") << screen;
  EXPECT_EQ(valueOf(screen, "Line"), "9600 8O1") << screen;
  EXPECT_TRUE(std::regex_search(screen, std::regex("Received +[1-9]\\d* B/s"))) << screen;
  // Every satellite row: number, elevation and azimuth as a tracking
  // answer gave them.
  const std::regex satellite(" *(\\d+) +(\\d+\\.\\d)° +(\\d+\\.\\d)° +(\\d+\\.\\d) +(yes|-)");
  int rows = 0;
  for (auto it = std::sregex_iterator(screen.begin(), screen.end(), satellite); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    ++rows;
    EXPECT_TRUE(sent(all, " TX 5C ", {{"sv", std::stod(m[1]), 0}, {"elev", std::stod(m[2]), 0.051},
                                      {"az", std::stod(m[3]), 0.051}, {"level", std::stod(m[4]), 0.051}}))
        << m[0] << "\n" << screen;
  }
  EXPECT_GE(rows, 4) << screen;
  // U: imperial, nautical, metric again.
  for (const char* unit : {" mph", " kn", " km/h"}) {
    term_->keys("u");
    EXPECT_TRUE(waitUntil([&] { return valueOf(term_->screen(), "Speed").find(unit) != std::string::npos; }, 5))
        << unit << "\n" << term_->screen();
  }
  EXPECT_TRUE(waitUntil([&] { return valueOf(term_->screen(), "Height").find(" m ") != std::string::npos; }, 5));
  term_->keys("M-F3");
  ASSERT_TRUE(term_->waitGone(kDetailsTitle)) << term_->screen();
  EXPECT_EQ(term_->line(24), " Alt-F3 Close  Alt-M Mark  Alt-X Exit");
}

TEST_F(Details, OpensFromTheOptionMenuAfterTheSkyViewAndGrowsWithTheTerminal) {
  start();
  ASSERT_TRUE(term_->openFirstMenu()) << term_->screen();
  term_->keys("Right Right Right");
  ASSERT_TRUE(term_->waitFor("Details")) << term_->screen();
  const std::string menu = term_->screen();
  const std::size_t clock = menu.find("Set PC clock to local time");
  const std::size_t sky = menu.find("Sky view");
  const std::size_t details = menu.find("Details");
  ASSERT_NE(clock, std::string::npos) << menu;
  EXPECT_LT(clock, sky) << menu;
  EXPECT_LT(sky, details) << menu;
  EXPECT_NE(menu.find("F7", details), std::string::npos) << menu;
  term_->keys("d");  // its hot letter
  waitForValues();
  // Wider: three columns of satellites; the frame follows the desktop.
  term_->resize(110, 40);
  EXPECT_TRUE(waitUntil([&] {
    const std::string s = term_->screen();
    std::size_t headers = 0;
    for (std::size_t at = s.find("PRN  Elev"); at != std::string::npos; at = s.find("PRN  Elev", at + 1)) ++headers;
    return headers == 3 && term_->line(38).rfind("╚", 0) == 0;
  }, 10)) << term_->screen();
}

}  // namespace
