/*
 * Splits a file into lines for the viewer and cuts out the part of a line that one screen row
 * shows. Reading goes byte by byte through a single line buffer, which is moved into the result at
 * a line end or when a piece is full. The longest length and the line count are gathered on the
 * way as the limits of the text.
 */
#include "app/file_lines.h"

#include <algorithm>

namespace {

void store(FileLines* out, std::string& line) {
  // Measured before the move, which leaves the string's contents unspecified; for the same reason
  // it is cleared afterwards.
  out->limitX = std::max(out->limitX, static_cast<int>(line.size()));
  out->lines.push_back(std::move(line));
  line.clear();
}

}  // namespace

LoadResult readFileLines(std::FILE* file, FileLines* out, std::size_t maxBytes) {
  *out = FileLines{};
  std::string line;
  std::size_t total = 0;
  bool pendingCr = false;  // a CR that may be the first half of CR LF
  // An int, so that EOF stays distinct from the byte 0xFF.
  int c;
  while ((c = std::fgetc(file)) != EOF) {
    if (pendingCr) {
      pendingCr = false;
      // A CR not followed by LF is an ordinary character and goes back into the line.
      if (c != '\n') line.push_back('\r');
    }
    if (++total > maxBytes) {
      *out = FileLines{};
      return LoadResult::kTooLarge;
    }
    if (c == '\n') {
      store(out, line);
      continue;
    }
    if (c == '\r') {
      pendingCr = true;
      continue;
    }
    // Cut only when one more character arrives, so exactly 256 characters make one piece with no
    // empty one after it, and 300 make pieces of 256 and 44.
    if (line.size() == kViewerPieceLength) store(out, line);
    line.push_back(static_cast<char>(c));
  }
  if (std::ferror(file)) {  // a directory, or a read that failed: nothing half-shown
    *out = FileLines{};
    return LoadResult::kCannotOpen;
  }
  if (pendingCr) line.push_back('\r');
  if (!line.empty()) store(out, line);
  out->limitY = static_cast<int>(out->lines.size());
  return LoadResult::kOk;
}

LoadResult loadFileLines(const std::string& path, FileLines* out, std::size_t maxBytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *out = FileLines{};
    return LoadResult::kCannotOpen;
  }
  const LoadResult result = readFileLines(file, out, maxBytes);
  std::fclose(file);
  return result;
}

std::string viewerRow(const FileLines& text, int deltaX, int deltaY, int row, int width) {
  std::string cells(static_cast<std::size_t>(std::max(width, 0)), ' ');
  const long index = static_cast<long>(deltaY) + row;
  if (index < 0 || index >= static_cast<long>(text.lines.size()) || deltaX < 0) return cells;
  const std::string& line = text.lines[static_cast<std::size_t>(index)];
  // Keeps the unsigned subtraction below from wrapping. A 10-character line at column 8 in a view
  // 5 wide gives 2 characters and 3 blanks.
  if (line.size() < static_cast<std::size_t>(deltaX)) return cells;
  const std::size_t n = std::min(line.size() - static_cast<std::size_t>(deltaX), cells.size());
  cells.replace(0, n, line, static_cast<std::size_t>(deltaX), n);
  return cells;
}
