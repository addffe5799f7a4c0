// The capture decoder (fixdesk-dump) on any byte stream, in each of its
// output formats. Checked on every input:
// - every format decodes the same packets: as many as the line holds
//   frames (DLE ETX), as the library counts them;
// - text: valid UTF-8, ending with "packets: N" and the per-id counts,
//   which add up to N;
// - csv: every row has the header's columns; a time is empty or a real
//   ISO 8601 date, UTC marked as such; no number is "nan" or "inf";
// - json: one well-formed object per packet and line, nothing non-finite;
// - gpx: starts as XML, every element closed in order, ends with </gpx>,
//   track points within GPX's latitude and longitude ranges, no more of
//   them than csv rows;
// - no format writes a control byte other than the line end.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/common/frames.h"
#include "fuzz/common/fuzz_target.h"
#include "fuzz/dump/json_check.h"
#include "tools/dump/dump_capture.h"

namespace {

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t lf = text.find('\n');
    FUZZ_CHECK(lf != std::string_view::npos);  // every line ends
    lines.push_back(text.substr(0, lf));
    text.remove_prefix(lf + 1);
  }
  return lines;
}

bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}

bool no_controls(std::string_view s) {
  for (char c : s)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F) return false;
  return true;
}

bool has_non_finite(std::string_view s) {
  std::string lower(s);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("nan") != std::string::npos || lower.find("inf") != std::string::npos;
}

// 2006-12-22T04:09:34.000, with real months, days and times, and a Z
// exactly when the time is UTC (GPS time has none).
bool iso_date(std::string_view t, bool utc) {
  if (t.size() != 23u + utc || (utc && t[23] != 'Z')) return false;
  for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u, 11u, 12u, 14u, 15u, 17u, 18u, 20u, 21u, 22u})
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
  if (t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' || t[19] != '.')
    return false;
  auto num = [&](size_t at, size_t n) { return std::atoi(std::string(t.substr(at, n)).c_str()); };
  const int month = num(5, 2), day = num(8, 2);
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && num(11, 2) <= 23 && num(14, 2) <= 59 &&
         num(17, 2) <= 60;
}

std::string decode(const uint8_t* data, size_t size, DumpFormat format, uint32_t* packets) {
  char* bytes = nullptr;
  size_t length = 0;
  std::FILE* out = open_memstream(&bytes, &length);
  FUZZ_CHECK(out != nullptr);
  *packets = dump_capture_as(data, size, out, format);
  std::fclose(out);
  std::string text(bytes, length);
  std::free(bytes);
  return text;
}

void check_text(std::string_view out, uint32_t packets) {
  FUZZ_CHECK(valid_utf8(out));
  const auto lines = lines_of(out);
  size_t at = lines.size();
  unsigned long sum = 0;
  while (at > 0 && lines[at - 1].rfind("0x", 0) == 0) {
    const std::string line(lines[--at]);
    FUZZ_CHECK(line.size() > 6 && line[4] == ':' && line[5] == ' ');
    sum += std::strtoul(line.c_str() + 6, nullptr, 10);
  }
  FUZZ_CHECK(at > 0 && lines[at - 1] == "packets: " + std::to_string(packets));
  FUZZ_CHECK(sum == packets);
}

size_t check_csv(std::string_view out) {
  const auto lines = lines_of(out);
  FUZZ_CHECK(!lines.empty());
  const auto columns = [](std::string_view l) { return std::count(l.begin(), l.end(), ','); };
  for (size_t i = 1; i < lines.size(); ++i) {
    FUZZ_CHECK(columns(lines[i]) == columns(lines[0]));
    const std::string_view time = lines[i].substr(0, lines[i].find(','));
    const std::string_view scale = lines[i].substr(time.size() + 1, 3);
    FUZZ_CHECK(time.empty() || iso_date(time, scale == "UTC"));
  }
  return lines.size() - 1;
}

void check_json(std::string_view out, uint32_t packets) {
  const auto lines = lines_of(out);
  FUZZ_CHECK(lines.size() == packets);
  for (std::string_view line : lines) FUZZ_CHECK(fuzz::json_object(line));
}

size_t check_gpx(std::string_view out) {
  FUZZ_CHECK(out.rfind("<?xml ", 0) == 0);
  std::vector<std::string_view> open;
  size_t points = 0;
  for (size_t at = out.find('<', 1); at != std::string_view::npos; at = out.find('<', at + 1)) {
    const size_t end = out.find('>', at);
    FUZZ_CHECK(end != std::string_view::npos);
    std::string_view tag = out.substr(at + 1, end - at - 1);
    const bool closing = !tag.empty() && tag[0] == '/';
    if (closing) tag.remove_prefix(1);
    const std::string_view name = tag.substr(0, tag.find(' '));
    if (closing) {
      FUZZ_CHECK(!open.empty() && open.back() == name);
      open.pop_back();
    } else if (tag.empty() || tag.back() != '/') {
      open.push_back(name);
      if (name == "trkpt") {
        ++points;
        // GPX holds latitudes in -90..90 and longitudes in -180..180.
        double lat = 999, lon = 999;
        FUZZ_CHECK(std::sscanf(std::string(tag).c_str(), "trkpt lat=\"%lf\" lon=\"%lf\"", &lat, &lon) == 2);
        FUZZ_CHECK(lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180);
      }
    }
  }
  FUZZ_CHECK(open.empty());
  FUZZ_CHECK(out.size() >= 7 && out.substr(out.size() - 7) == "</gpx>\n");
  return points;
}

}  // namespace

std::span<const uint8_t> fuzz_hint_bytes() { return fuzz::kFrameHints; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint32_t frames = fuzz::frame_ends(data, size);
  uint32_t packets[4];
  const std::string text = decode(data, size, DumpFormat::text, &packets[0]);
  const std::string csv = decode(data, size, DumpFormat::csv, &packets[1]);
  const std::string json = decode(data, size, DumpFormat::json, &packets[2]);
  const std::string gpx = decode(data, size, DumpFormat::gpx, &packets[3]);
  for (uint32_t n : packets) FUZZ_CHECK(n == frames);
  check_text(text, frames);
  for (const std::string* s : {&csv, &json, &gpx}) {
    FUZZ_CHECK(no_controls(*s));
    FUZZ_CHECK(!has_non_finite(*s));
  }
  const size_t rows = check_csv(csv);
  check_json(json, frames);
  FUZZ_CHECK(check_gpx(gpx) <= rows);
  return 0;
}
