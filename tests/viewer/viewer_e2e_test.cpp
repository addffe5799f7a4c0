// The file viewer in the running program (tmux, 80x25, against the
// simulator): a binary file keeps the window's frame and the rest of the
// screen whole, and the scroll bars show their track and thumb on the first
// screen that shows the file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/app_shell/e2e_support.h"

namespace {

using namespace e2e;

// The screen's characters (UTF-8 decoded) of each row.
std::vector<std::u32string> cells(const std::string& screen) {
  std::vector<std::u32string> rows(1);
  for (std::size_t i = 0; i < screen.size();) {
    const auto b = static_cast<unsigned char>(screen[i]);
    const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? b : b & (0x3F >> (n - 1));
    for (int k = 1; k < n && i + k < screen.size(); ++k) cp = (cp << 6) | (screen[i + k] & 0x3F);
    i += n;
    if (cp == U'\n') rows.emplace_back();
    else rows.back() += cp;
  }
  return rows;
}

class Viewer : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(scratch_.dir + "/FIXDESK.CFG", "5,00:00,FIXDESK.LOG");
    sim_ = std::make_unique<Simulator>(scratch_.dir + "/gps", "--start warm --warm-fix-delay 1");
    term_ = std::make_unique<Terminal>(scratch_.dir,
                                       quote(kFixdesk) + " -c " + quote(scratch_.dir + "/gps"));
    ASSERT_TRUE(term_->waitFor("MODE:", 20)) << term_->screen();
  }
  void open(const std::string& name, const std::string& firstText) {
    term_->keys("F3");
    ASSERT_TRUE(term_->waitFor("Open a File")) << term_->screen();
    term_->text(name);
    term_->keys("Enter");
    ASSERT_TRUE(term_->waitFor(firstText)) << term_->screen();
  }

  Scratch scratch_;
  std::unique_ptr<Simulator> sim_;
  std::unique_ptr<Terminal> term_;
};

TEST_F(Viewer, BinaryFileKeepsTheFrameWhole) {
  std::string bytes = "BINARY";
  for (int round = 0; round < 8; ++round)
    for (int c = 0; c < 256; ++c) bytes += static_cast<char>((c * 37 + round) & 0xFF);
  writeFile(scratch_.dir + "/binary.dat", bytes);
  open("binary.dat", "BINARY");
  const auto rows = cells(term_->screen());
  ASSERT_GE(rows.size(), 25u);
  // The viewer fills the desktop: frame rows 1 and 23, interior rows 2..22.
  for (int r = 1; r <= 23; ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    EXPECT_EQ(rows[r].size(), 80u);
    const char32_t left = r == 1 ? U'╔' : r == 23 ? U'╚' : U'║';
    EXPECT_EQ(rows[r].front(), left);
    if (r > 1 && r < 23) {
      EXPECT_NE(std::u32string(U"║▲▼▒■▓").find(rows[r].back()), std::u32string::npos);
    }
  }
  EXPECT_EQ(rows[24].substr(0, 13), U" Alt-F3 Close");
  EXPECT_EQ(rows[0].substr(0, 9), U" ≡  File ");
  // The control bytes show as pictures: the 0x01 of the first round.
  EXPECT_NE(term_->screen().find("☺"), std::string::npos) << term_->screen();
}

TEST_F(Viewer, ScrollBarsShowTrackAndThumbOnTheFirstScreen) {
  std::string text;
  for (int i = 1; i <= 100; ++i)
    text += "line " + std::to_string(i) + " " + std::string(120, 'x') + "\n";
  writeFile(scratch_.dir + "/wide.txt", text);
  open("wide.txt", "line 1 ");
  const auto rows = cells(term_->screen());
  ASSERT_GE(rows.size(), 25u);
  // Vertical bar on the right frame, rows 2..22: arrow, thumb at the top, track.
  std::u32string vertical;
  for (int r = 2; r <= 22; ++r) vertical += rows[r].size() == 80 ? rows[r].back() : U'?';
  EXPECT_EQ(vertical, U"▲■" + std::u32string(18, U'▒') + U"▼");
  // Horizontal bar on the bottom frame, columns 2..77.
  ASSERT_EQ(rows[23].size(), 80u);
  EXPECT_EQ(rows[23].substr(0, 4), U"╚═◄■");
  EXPECT_EQ(rows[23].substr(4, 74), std::u32string(73, U'▒') + U"►");
  EXPECT_EQ(rows[23].substr(78), U"═╝");
}

// F3 on the sensor's own line (the Open dialog lists it): refused with a
// message, nothing read from it, and the monitor goes on.
TEST_F(Viewer, TheSensorsLineIsNotOpened) {
  open("gps", "Not a regular file");
  term_->keys("Enter");
  ASSERT_TRUE(term_->waitGone("Not a regular file")) << term_->screen();
  // The clock goes on and the sensor's answers still arrive.
  const std::string clock = term_->line(0).substr(72);
  EXPECT_TRUE(waitUntil([&] { return term_->line(0).substr(72) != clock; }, 5)) << term_->screen();
  EXPECT_TRUE(term_->waitFor("3D", 20)) << term_->screen();
}

}  // namespace
