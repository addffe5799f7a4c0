// The file viewer's line splitting: the input as a file's bytes, read
// through a stream as the viewer reads a file, and every row drawn at a
// few scroll positions. Checked on every input:
// - it loads; the lines are those of a plain reading of the bytes: split at
//   LF, a CR before the LF dropped, a last line without a line end kept, no
//   empty line after a final line end, a line longer than a piece cut into
//   pieces of that length, no byte lost;
// - a line's glyphs are its bytes one cell each, or fewer (a UTF-8 line
//   decoded); the widest line is the piece with the most glyphs;
// - a row is always as wide as the view, shows the line's glyphs from the
//   scroll column, blanks after, and blanks outside the text.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/file_lines.h"
#include "app/base/pc_glyphs.h"
#include "fuzz/common/fuzz_target.h"

namespace {

// The lines the bytes hold, read the plain way.
std::vector<std::string_view> plain_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    do {
      lines.push_back(line.substr(0, kViewerPieceLength));
      line.remove_prefix(std::min(line.size(), kViewerPieceLength));
    } while (!line.empty());
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
  }
  return lines;
}

void check_row(const FileLines& text, const std::vector<std::string_view>& lines, int x, int y, int row,
               int width) {
  const std::wstring cells = viewerRow(text, x, y, row, width);
  FUZZ_CHECK(cells.size() == static_cast<size_t>(std::max(width, 0)));
  const long index = static_cast<long>(y) + row;
  std::wstring shown;
  if (index >= 0 && index < static_cast<long>(lines.size()) && x >= 0) {
    const std::wstring glyphs = fileGlyphs(lines[index]);
    if (static_cast<size_t>(x) <= glyphs.size()) shown = glyphs.substr(static_cast<size_t>(x), cells.size());
  }
  for (size_t i = 0; i < cells.size(); ++i) {
    const wchar_t want = i < shown.size() ? shown[i] : L' ';
    FUZZ_CHECK(cells[i] == want);
  }
}

}  // namespace

std::span<const uint8_t> fuzz_hint_bytes() {
  static const uint8_t hints[] = {'\n', '\r', '\n', 0, 0x1A, 0x7F, 0xFF, 'a', ' ', '\t'};
  return hints;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static char empty[1];
  std::FILE* file = fmemopen(size ? const_cast<uint8_t*>(data) : reinterpret_cast<uint8_t*>(empty), size, "rb");
  FUZZ_CHECK(file != nullptr);
  FileLines text;
  const LoadResult result = readFileLines(file, &text);
  std::fclose(file);
  FUZZ_CHECK(result == LoadResult::kOk);
  FUZZ_CHECK(text.size == size);

  const std::vector<std::string_view> lines = plain_lines({reinterpret_cast<const char*>(data), size});
  FUZZ_CHECK(text.limitY == static_cast<int>(lines.size()));
  size_t widest = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    FUZZ_CHECK(fileLine(text, static_cast<int>(i)) == lines[i]);
    const std::wstring glyphs = fileGlyphs(lines[i]);
    FUZZ_CHECK(glyphs == pcGlyphs(lines[i]) || glyphs.size() < lines[i].size());
    FUZZ_CHECK(fileCells(lines[i]) == glyphs.size());
    widest = std::max(widest, glyphs.size());
  }
  FUZZ_CHECK(text.limitX == static_cast<int>(widest));
  FUZZ_CHECK(fileLine(text, -1).empty() && fileLine(text, text.limitY).empty());

  // Every row of the first screen, then the edges: scrolled past the end,
  // to the last column, and views of no width.
  for (int row = -1; row <= std::min(text.limitY, 25); ++row) check_row(text, lines, 0, 0, row, 80);
  const int y = std::max(text.limitY - 2, 0);
  for (int x : {-1, 1, 79, text.limitX - 1, text.limitX, text.limitX + 1})
    for (int row = 0; row < 3; ++row)
      for (int width : {80, 1, 0, -3}) check_row(text, lines, x, y, row, width);
  return 0;
}
