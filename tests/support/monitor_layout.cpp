// Writes where the monitor window's texts sit on the 80x25 screen, taken
// from the window's own layout, for the harnesses of the end-to-end tests,
// the soak and the benchmarks (C++ and Python alike), so none keeps a copy.
//
// One line per place, tab-separated: name, screen row, screen column (both
// 0-based), width in cells, and the fixed text of a label or title.
//   monitor_layout FILE
#include <cstdio>
#include <string>

#include "app/monitor/monitor_screen.h"
#include "app/base/tv_coords.h"

namespace {

// Window coordinates (row 0 is the frame) on the screen.
tv::TPoint onScreen(tv::TPoint window) {
  return tv::desktopToScreen({window.x + monitor::kWindowBounds.a.x, window.y + monitor::kWindowBounds.a.y});
}

void put(std::FILE* f, const std::string& name, tv::TPoint window, int width, const std::string& text = {}) {
  const tv::TPoint at = onScreen(window);
  std::fprintf(f, "%s\t%d\t%d\t%d\t%s\n", name.c_str(), at.y, at.x, width, text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace monitor;
  if (argc != 2) {
    std::fprintf(stderr, "usage: monitor_layout FILE\n");
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "w");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(f, "# name\trow\tcolumn\twidth\ttext\n");
  // The frame's top row (which holds the title) and its bottom row.
  put(f, "window", {0, 0}, kWindowBounds.width(), kWindowTitle);
  put(f, "window_bottom", {0, kWindowBounds.height() - 1}, kWindowBounds.width());
  struct Field {
    const char* name;
    tv::TPoint at;
    int width;
  };
  // clang-format off
  const Field fields[] = {
      {"fix_mode",         kFixModeAt,         static_cast<int>(fixModeText(SatelliteSelectionRecord{}).size())},
      {"receiver_status",  kReceiverStatusAt,  static_cast<int>(receiverStatusText(0).size())},
      {"almanac_state",    kAlmanacStateAt,    static_cast<int>(almanacStateText(true).size())},
      {"logging",          kLoggingAt,         static_cast<int>(loggingText(false).size())},
      {"logged_notice",    kLoggedNoticeAt,    kLoggedNoticeWidth},
      {"satellite_status", kSatelliteStatusAt, kStatusWidth},
      {"almanac_status",   kAlmanacStatusAt,   kStatusWidth},
      {"no_data",          kNoDataAt,          kNoDataWidth},
      {"position_stale",   kPositionStaleAt,   kStaleMarkWidth},
      {"course_stale",     kCourseStaleAt,     kStaleMarkWidth},
      {"latitude",         kLatitudeAt,        kLatitudeWidth},
      {"longitude",        kLongitudeAt,       kLongitudeWidth},
      {"altitude",         kAltitudeAt,        kAltitudeWidth},
      {"course",           kCourseAt,          kCourseWidth},
      {"speed",            kSpeedAt,           kSpeedWidth},
      {"time_of_fix",      kTimeOfFixAt,       kTimeOfFixWidth},
  };
  // clang-format on
  for (const Field& field : fields) put(f, field.name, field.at, field.width);
  // The labels sit in the table, which fills the window's interior.
  for (const Label& label : kLabels) {
    const std::string text = label.text;
    put(f, "label", {label.x + 1, label.y + 1}, static_cast<int>(text.size()), text);
  }
  // The satellite table's entries as the window draws them: the whole
  // entry (its blanking), then each part (marker, number, elevation, level).
  SatelliteEntry entries[kTableEntries];
  for (int i = 0; i < kTableEntries; ++i) entries[i] = {static_cast<uint8_t>(i + 1), 45.0f, 40.0f};
  const ScreenTexts blank = satelliteTableTexts(entries, 0, SatelliteSelectionRecord{});
  const ScreenTexts full = satelliteTableTexts(entries, kTableEntries, SatelliteSelectionRecord{});
  static const char* const kParts[] = {"marker", "number", "elevation", "level"};
  for (int i = 0; i < kTableEntries; ++i) {
    const std::string entry = "satellite_" + std::to_string(i + 1);
    put(f, entry, blank[i].at, static_cast<int>(blank[i].text.size()));
    for (int p = 0; p < 4; ++p) {
      const ScreenText& t = full[static_cast<std::size_t>(4 * i + p)];
      put(f, entry + "." + kParts[p], t.at, static_cast<int>(t.text.size()));
    }
  }
  return std::fclose(f) == 0 ? 0 : 1;
}
