// What a newcomer meets with scripts/run, end to end: the monitor's first
// screen is the live window (no box about a missing configuration), its
// labels and frame are those of the README's picture, and the run writes
// nothing into the home or temporary folders: only into its scratch home
// in the build folder.
#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/monitor/monitor_screen.h"
#include "tests/app_shell/e2e_support.h"

namespace {

using namespace e2e;

constexpr int kColumns = 80;
constexpr int kRows = 25;
using Screen = std::vector<std::u32string>;  // kRows rows of kColumns cells

// The cells of UTF-8 lines (every character here is one cell wide), each
// row filled with blanks to the screen's width.
Screen cells(const std::string& text) {
  Screen rows;
  std::u32string row;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      rows.push_back(row);
      row.clear();
      ++i;
      continue;
    }
    const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? byte : byte & (0x3F >> (length - 1));
    for (int k = 1; k < length && i + k < text.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    row += c;
    i += length;
  }
  if (!row.empty()) rows.push_back(row);
  for (auto& r : rows) r.resize(std::max<std::size_t>(r.size(), kColumns), U' ');
  return rows;
}

// The README's picture of the screen: the first ```text block of the
// first-minutes section.
std::string readmePicture() {
  std::istringstream readme(readFile(std::string(FIXDESK_SOURCE_DIR) + "/README.md"));
  std::string line, picture;
  bool section = false, block = false;
  while (std::getline(readme, line)) {
    if (line.rfind("## ", 0) == 0) section = line.find("first minutes") != std::string::npos;
    if (!section) continue;
    if (block && line.rfind("```", 0) == 0) return picture;
    if (block) picture += line + "\n";
    if (line == "```text") block = true;
  }
  return {};
}

// Screen cells of the window's interior (the table), whose values are live.
bool inInterior(int row, int column) {
  const tv::TRect interior = monitor::kWindowBounds.grow(-1, -1);
  // Desktop row y is screen row y + 1, under the menu bar.
  return row >= interior.a.y + 1 && row < interior.b.y + 1 && column >= interior.a.x &&
         column < interior.b.x;
}

// The cells that are the same on every run: outside the window's interior
// everything but the clock's digits (the menu bar, the desktop, the frame
// with its title, the status line); inside it the table's labels.
std::vector<std::pair<int, int>> fixedCells() {
  std::vector<std::pair<int, int>> fixed;
  for (int row = 0; row < kRows; ++row)
    for (int column = 0; column < kColumns; ++column)
      if (!inInterior(row, column)) fixed.emplace_back(row, column);
  const tv::TPoint table = monitor::kWindowBounds.grow(-1, -1).a;
  for (const monitor::Label& label : monitor::kLabels)
    for (int k = 0; label.text[k] != '\0'; ++k)
      fixed.emplace_back(table.y + 1 + label.y, table.x + label.x + k);
  return fixed;
}

// The rows whose fixed cells differ on the two screens, each told with
// the columns that differ; empty when they agree.
std::string differences(const Screen& readme, const Screen& live) {
  if (live.size() < kRows) return "the screen has " + std::to_string(live.size()) + " rows\n";
  std::vector<std::string> columns(kRows);
  for (const auto& [row, column] : fixedCells()) {
    char32_t want = readme[row][column], got = live[row][column];
    // The clock at the right of the menu bar ticks.
    if (row == 0 && U'0' <= want && want <= U'9' && U'0' <= got && got <= U'9') continue;
    if (want != got) columns[row] += " " + std::to_string(column);
  }
  std::string told;
  for (int row = 0; row < kRows; ++row)
    if (!columns[row].empty()) told += "row " + std::to_string(row) + ", columns" + columns[row] + "\n";
  return told;
}

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

TEST(FirstMinutes, ScriptsRunOpensOnTheReadmesScreenAndWritesOnlyItsScratchHome) {
  const std::string picture = readmePicture();
  const Screen readme = cells(picture);
  ASSERT_EQ(readme.size(), static_cast<std::size_t>(kRows)) << "README picture:\n" << picture;

  Scratch scratch;
  const std::string home = scratch.dir + "/home", tmp = scratch.dir + "/tmp";
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  const std::string demo = kBin + "/demo";
  {
    // As a newcomer's shell has it: no program directory chosen.
    Terminal term(scratch.dir, "env -u FIXDESK_HOME -u XDG_CONFIG_HOME HOME=" + quote(home) +
                                   " TMPDIR=" + quote(tmp) + " " +
                                   quote(std::string(FIXDESK_SOURCE_DIR) + "/scripts/run") +
                                   " --build " + quote(kBin));
    std::string told;
    const bool same = waitUntil([&] { return (told = differences(readme, cells(term.screen()))).empty(); }, 30);
    EXPECT_TRUE(same) << told << "--- README:\n" << picture << "--- screen:\n" << term.screen();
    // A box would stay until answered.
    EXPECT_EQ(term.screen().find("Does Not Exist"), std::string::npos) << term.screen();
    term.keys("M-x");
    EXPECT_TRUE(term.waitFor("EXITED rc=0", 20)) << term.screen();
  }
  EXPECT_TRUE(entries(home).empty()) << "written into HOME: " << entries(home).front();
  EXPECT_TRUE(entries(tmp).empty()) << "written into TMPDIR: " << entries(tmp).front();
  EXPECT_EQ(readFile(demo + "/FIXDESK.CFG"), "5,00:00,FIXDESK.LOG");
  struct stat st{};
  EXPECT_EQ(stat((demo + "/gpsinit.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 2500);
}

}  // namespace
