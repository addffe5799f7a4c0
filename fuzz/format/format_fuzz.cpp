// The screen and log formatting of decoded values: the input's bytes are
// taken as the records the monitor window holds (position, velocity,
// selection, health, satellite table), any bit pattern included: NaN,
// infinities, huge and negative numbers, out-of-range times. Checked on
// every input:
// - every value text is at most its field's width; drawValues puts each
//   text inside the window and leaves every label as it was;
// - a log line has the header's fields, the time in 8 characters and each
//   number within its column; nothing reads "nan" or "inf";
// - the shared formatters: a number is its printf text when that fits,
//   else stars of the width, and empty exactly when not finite; angles and
//   clocks are always their fixed widths (or empty for a non-finite angle).
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/monitor/monitor_screen.h"
#include "app/log/position_log.h"
#include "fuzz/common/fuzz_target.h"
#include "sensor/format.h"

namespace {

using namespace monitor;

// The window's records, filled from the input's bytes.
struct Records {
  PositionDisplayRecord position;
  CourseSpeedRecord course;
  SatelliteSelectionRecord selection;
  ReceiverHealthRecord health;
  SatelliteEntry entries[12];
  uint8_t count;
  uint8_t flags;
};

bool readable(std::string_view s) {
  std::string lower(s);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("nan") == std::string::npos && lower.find("inf") == std::string::npos;
}

void value_texts(const Records& r) {
  const std::pair<std::string, int> texts[] = {
      {latitudeText(r.position.latitude), kLatitudeWidth},
      {longitudeText(r.position.longitude), kLongitudeWidth},
      {altitudeText(r.position.position.altitude), kAltitudeWidth},
      {timeOfFixText(r.position.time_of_fix), kTimeOfFixWidth},
      {courseText(r.course.true_course), kCourseWidth},
      {speedText(r.course.speed), kSpeedWidth},
      {fixModeText(r.selection), 7},
      {receiverStatusText(r.health.status), 18},
      {requestingSvText(1 + r.selection.mode % 32), kStatusWidth},
      {almanacPageText(r.selection.mode % 36), kStatusWidth},
  };
  for (const auto& [text, width] : texts) {
    FUZZ_CHECK(text.size() <= static_cast<size_t>(width));
    FUZZ_CHECK(readable(text));
  }
}

void draw(const Records& r) {
  DrawInput in;
  in.logging = r.flags & 1;
  in.selection = r.flags & 2 ? &r.selection : nullptr;
  in.health = r.flags & 4 ? &r.health : nullptr;
  in.position = &r.position;
  in.courseSpeed = &r.course;
  in.tableChanged = r.flags & 8;
  in.entries = r.entries;
  in.satelliteCount = r.count % 13;
  in.markerSelection = &r.selection;
  WindowCells cells;
  const ScreenTexts texts = drawValuesTexts(in);
  for (const ScreenText& t : texts) {
    // Window coordinates: every cell of the text in the window's interior.
    FUZZ_CHECK(t.at.x >= 1 && t.at.y >= 1 && t.at.y < WindowCells::kHeight - 1);
    FUZZ_CHECK(t.at.x + static_cast<int>(t.text.size()) <= WindowCells::kWidth - 1);
    FUZZ_CHECK(readable(t.text));
  }
  cells.put(texts);
  for (const Label& label : kLabels)
    FUZZ_CHECK(cells.text(label.x + 1, label.y + 1, static_cast<int>(std::strlen(label.text))) == label.text);
}

std::vector<std::string_view> split(std::string_view s, char by) {
  std::vector<std::string_view> parts;
  for (size_t at; (at = s.find(by)) != std::string_view::npos; s.remove_prefix(at + 1)) parts.push_back(s.substr(0, at));
  parts.push_back(s);
  return parts;
}

void log_line(const Records& r) {
  const std::string line = formatLogFields(logFixOf(r.position, r.course));
  std::string header = logHeaderLine();
  header.pop_back();
  const auto fields = split(line, ',');
  FUZZ_CHECK(fields.size() == split(header, ',').size());
  FUZZ_CHECK(fields.back().empty());  // the Mark field of an unmarked line
  FUZZ_CHECK(fields[0].size() == 8);
  // The widest value each column shows (edition 1.06 splits the angles).
  const std::vector<size_t> widths = fd::kEdition106 ? std::vector<size_t>{8, 2, 7, 1, 3, 7, 1, 7, 5, 7, 0}
                                                     : std::vector<size_t>{8, 9, 10, 7, 5, 7, 0};
  FUZZ_CHECK(fields.size() == widths.size());
  for (size_t i = 0; i < fields.size(); ++i) FUZZ_CHECK(fields[i].size() <= widths[i]);
  FUZZ_CHECK(readable(line));
}

void formatters(const Records& r) {
  const double values[] = {r.position.position.altitude, r.position.latitude.minutes, r.course.speed,
                           r.course.true_course};
  const char* formats[] = {"%3.1f", "%+07.5f", "%05.1f", "%6.4f"};
  for (double v : values) {
    for (const char* format : formats) {
      for (int width : {1, 5, 9, 40, 60}) {
        FieldText f;
        gps_field_double(&f, format, v, width);
        const std::string text = f.text;
        const size_t held = static_cast<size_t>(std::min(width, GPS_FIELD_WIDTH_MAX));
        if (!std::isfinite(v)) {
          FUZZ_CHECK(text.empty());
          continue;
        }
        char plain[400];
        std::snprintf(plain, sizeof plain, format, v == 0 ? 0.0 : v);
        FUZZ_CHECK(text == plain || (std::strlen(plain) > held && text == std::string(held, '*')));
        gps_field_whole(&f, "%d", v, width);
        FUZZ_CHECK(std::strlen(f.text) <= held);
      }
    }
  }
  FieldText clock;
  gps_clock_text(&clock, &r.position.time_of_fix);
  FUZZ_CHECK(std::strlen(clock.text) == 8);
  for (int digits : {2, 3}) {
    FieldText angle;
    gps_degmin_text(&angle, &r.position.longitude, digits);
    const size_t n = std::strlen(angle.text);
    FUZZ_CHECK(n == static_cast<size_t>(digits + 9) || (n == 0 && !std::isfinite(r.position.longitude.minutes)));
    DegMinShown shown;
    gps_degmin_shown(&shown, &r.position.longitude, digits);
    FUZZ_CHECK(shown.minutes >= 0 && shown.minutes < 60);
  }
}

}  // namespace

std::span<const uint8_t> fuzz_hint_bytes() {
  // Bytes of NaN, infinity, -0 and large numbers.
  static const uint8_t hints[] = {0x7F, 0xFF, 0xF0, 0x80, 0x00, 0x7F, 0xC0, 0x41, 0x42, 0x47, 0xC3};
  return hints;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Records r{};
  std::memcpy(&r, data, std::min(size, sizeof r));
  value_texts(r);
  draw(r);
  log_line(r);
  formatters(r);
  return 0;
}
