// The sky view end to end: fixdesk in tmux against the simulator, a known
// sky (fixed seed and start time). The view's cells on the screen must be
// what the chart gives for the satellites the simulator reported in the
// last complete cycle (read back from its transcript) and its last
// selection.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/monitor/sky_chart.h"
#include "platform/host/console.h"
#include "tests/app_shell/e2e_support.h"

namespace {

using namespace e2e;

constexpr const char* kTitle = "FIELDNAV APPLICATION DEMONSTRATION";
constexpr const char* kSkyTitle = "Sky View";
constexpr double kRadPerDeg = 0.017453292519943295;

// What the simulator sent: the last complete satellite cycle (a level list,
// then a tracking answer for each satellite of it) and the last selection.
struct SentSky {
  std::vector<monitor::SkySatellite> sky;
  std::vector<int> used;
  monitor::SkySummary summary;
  bool complete = false;
};

double field(const std::string& line, const std::string& name) {
  const std::size_t at = line.find(" " + name + "=");
  return at == std::string::npos ? NAN : std::strtod(line.c_str() + at + name.size() + 2, nullptr);
}

SentSky lastSentSky(const std::string& transcript) {
  SentSky out;
  std::vector<monitor::SkySatellite> cycle;
  int expected = -1;
  std::istringstream lines(transcript);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" TX 47 levels ") != std::string::npos) {
      expected = static_cast<int>(field(line, "n"));
      cycle.clear();
    } else if (line.find(" TX 5C tracking ") != std::string::npos && expected > 0) {
      cycle.push_back({static_cast<uint8_t>(field(line, "sv")), static_cast<float>(field(line, "az") * kRadPerDeg),
                       static_cast<float>(field(line, "elev") * kRadPerDeg), false});
      if (static_cast<int>(cycle.size()) == expected) {
        out.sky = cycle;
        out.complete = true;
        expected = -1;
      }
    } else if (line.find(" TX 6D selection ") != std::string::npos) {
      out.summary.used = static_cast<int>(field(line, "svs"));
      out.summary.pdop = static_cast<float>(field(line, "pdop"));
      out.summary.hdop = static_cast<float>(field(line, "hdop"));
      out.summary.vdop = static_cast<float>(field(line, "vdop"));
      out.summary.tdop = static_cast<float>(field(line, "tdop"));
      out.used.clear();
      std::istringstream list(line.substr(line.find('[') + 1));
      for (int sv; list >> sv;) {
        out.used.push_back(sv);
        if (list.peek() == ',') list.get();
      }
    }
  }
  for (monitor::SkySatellite& s : out.sky)
    for (int sv : out.used) s.used = s.used || s.sv == sv;
  out.summary.seen = static_cast<int>(out.sky.size());
  return out;
}

// The screen's characters, one per cell (every character here is one cell
// wide).
std::u32string cellsOf(const std::string& utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
    for (int k = 1; k < n && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    out += cp;
    i += n;
  }
  return out;
}

std::vector<std::u32string> screenRows(const std::string& screen) {
  std::vector<std::u32string> rows;
  std::istringstream lines(screen);
  for (std::string line; std::getline(lines, line);) rows.push_back(cellsOf(line));
  return rows;
}

class SkyView : public ::testing::Test {
 protected:
  void start() {
    writeFile(scratch_.dir + "/FIXDESK.CFG", "5,00:00,FIXDESK.LOG");
    sim_ = std::make_unique<Simulator>(scratch_.dir + "/gps",
                                       "--start warm --warm-fix-delay 1 --seed 5 --start-time 2024-03-01T12:00:00"
                                       " --transcript " + quote(transcript()));
    term_ = std::make_unique<Terminal>(scratch_.dir, quote(kFixdesk) + " -c " + quote(scratch_.dir + "/gps"));
    ASSERT_TRUE(term_->waitFor(kTitle, 20)) << term_->screen();
    ASSERT_TRUE(term_->waitFor("MODE:")) << term_->screen();
  }
  std::string transcript() const { return scratch_.dir + "/sim.txt"; }

  // Whether the view's interior (width by height, from screen row 2,
  // column 1) shows the chart of the last sky the simulator sent; `why`
  // gets the difference.
  bool showsSentSky(int width, int height, std::string* why) {
    const SentSky sent = lastSentSky(readFile(transcript()));
    if (!sent.complete) return *why = "no complete cycle sent yet", false;
    const monitor::SkyCells cells = monitor::skyChartCells(sent.sky, sent.summary, width, height);
    const std::vector<std::u32string> rows = screenRows(term_->screen());
    for (int y = 0; y < height; ++y) {
      const std::string want = pc_to_utf8(cells.row(y));
      const std::size_t row = static_cast<std::size_t>(y + 2);
      const std::u32string got = row < rows.size() && rows[row].size() > 1 ? rows[row].substr(1, width) : U"";
      if (got != cellsOf(want)) {
        *why = "row " + std::to_string(y) + "\nwant |" + want + "|\n" + term_->screen();
        return false;
      }
    }
    return true;
  }

  void expectSentSky(int width, int height) {
    std::string why;
    // The screen follows the transcript within a cycle (about a second).
    EXPECT_TRUE(waitUntil([&] { return showsSentSky(width, height, &why); }, 30)) << why;
    const SentSky sent = lastSentSky(readFile(transcript()));
    EXPECT_GE(sent.sky.size(), 4u) << "a sky worth a chart";
    EXPECT_GE(sent.used.size(), 4u);
  }

  Scratch scratch_;
  std::unique_ptr<Simulator> sim_;
  std::unique_ptr<Terminal> term_;
};

TEST_F(SkyView, F5ShowsTheLastCycleOverTheDesktopAndAltF3ClosesIt) {
  start();
  term_->keys("F5");
  ASSERT_TRUE(term_->waitFor(kSkyTitle)) << term_->screen();
  // The window covers the desktop: its frame on rows 1 and 23.
  EXPECT_NE(term_->line(1).find(kSkyTitle), std::string::npos) << term_->screen();
  expectSentSky(78, 21);
  // Highlighted cells reach the terminal in other colours: the legend's
  // "nn" (a used SV's colours) differs from its text.
  const std::string colours = term_->screen(true);
  const std::size_t legend = colours.find("nn\x1b[");
  ASSERT_NE(legend, std::string::npos) << colours;
  EXPECT_NE(colours.find("m in fix", legend), std::string::npos) << colours;
  // F5 again brings the same window forward; Alt-F3 closes it.
  term_->keys("F5");
  term_->keys("M-F3");
  ASSERT_TRUE(term_->waitGone(kSkyTitle)) << term_->screen();
  EXPECT_TRUE(term_->waitFor(kTitle)) << term_->screen();
  EXPECT_EQ(term_->line(24), " Alt-F3 Close  Alt-M Mark  Alt-X Exit");
}

TEST_F(SkyView, OpensFromItsItemOfTheOptionMenu) {
  start();
  // The ≡ menu first; Right moves on.
  ASSERT_TRUE(term_->openFirstMenu()) << term_->screen();
  term_->keys("Right Right Right");
  ASSERT_TRUE(term_->waitFor("Sky view")) << term_->screen();
  const std::string menu = term_->screen();
  const std::size_t offset = menu.find("Local time offset");
  const std::size_t clock = menu.find("Set PC clock to local time");
  const std::size_t sky = menu.find("Sky view");
  ASSERT_NE(offset, std::string::npos) << menu;
  EXPECT_LT(offset, clock) << menu;
  EXPECT_LT(clock, sky) << menu;
  EXPECT_NE(menu.find("F5", sky), std::string::npos) << menu;
  term_->keys("v");  // its hot letter: other items may follow it
  ASSERT_TRUE(term_->waitFor(kSkyTitle)) << term_->screen();
  expectSentSky(78, 21);
}

TEST_F(SkyView, GrowsWithTheTerminal) {
  start();
  term_->keys("F5");
  ASSERT_TRUE(term_->waitFor(kSkyTitle)) << term_->screen();
  term_->resize(110, 40);
  // A desktop of 110 by 38: the interior 108 by 36.
  expectSentSky(108, 36);
  term_->resize(80, 25);
  expectSentSky(78, 21);
}

}  // namespace
