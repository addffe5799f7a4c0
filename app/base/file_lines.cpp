#include "app/base/file_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "app/base/pc_glyphs.h"

namespace {

constexpr std::size_t kReadChunk = 1u << 20;  // for files whose size is unknown

// Reads all of `file` into out->bytes: in one read when its size is known,
// growing in chunks when it is not (a pipe) or the file grows meanwhile.
// Throws std::bad_alloc when memory runs out; false on a read error.
bool readAll(std::FILE* file, FileLines* out) {
  struct stat st{};
  std::size_t capacity = kReadChunk;
  if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    capacity = static_cast<std::size_t>(st.st_size) + 1;  // + 1 sees the end at once
  out->bytes = std::make_unique_for_overwrite<char[]>(capacity);
  for (;;) {
    out->size += std::fread(out->bytes.get() + out->size, 1, capacity - out->size, file);
    if (std::ferror(file)) return false;
    if (std::feof(file)) return true;
    const std::size_t bigger = capacity + std::max(capacity / 2, kReadChunk);
    auto grown = std::make_unique_for_overwrite<char[]>(bigger);
    std::memcpy(grown.get(), out->bytes.get(), out->size);
    out->bytes = std::move(grown);
    capacity = bigger;
  }
}

void addLine(FileLines* out, std::size_t at) {
  const std::size_t index = out->start.size();
  if (index % FileLines::kLinesPerBlock == 0) out->blockStart.push_back(at);
  out->start.push_back(static_cast<std::uint32_t>(at - out->blockStart.back()));
}

// Builds the line index over out->bytes. Throws std::bad_alloc.
void indexLines(FileLines* out) {
  const char* const text = out->bytes.get();
  const std::size_t size = out->size;
  // One pass to count the line ends first: the index is allocated once.
  std::size_t ends = 0;
  for (const char* p = text; (p = static_cast<const char*>(std::memchr(p, '\n', text + size - p)));
       ++p)
    ++ends;
  out->start.reserve(ends + 1);
  out->blockStart.reserve((ends + 1) / FileLines::kLinesPerBlock + 1);
  std::size_t longest = 0;
  std::size_t at = 0;
  while (at < size) {
    const void* found = std::memchr(text + at, '\n', size - at);
    const std::size_t end = found ? static_cast<std::size_t>(static_cast<const char*>(found) - text) : size;
    std::size_t length = end - at;
    if (found && length > 0 && text[end - 1] == '\r') --length;  // CR LF
    for (std::size_t piece = 0; piece < std::max<std::size_t>(length, 1); piece += kViewerPieceLength) {
      addLine(out, at + piece);
      const std::size_t bytes = std::min(length - std::min(length, piece), kViewerPieceLength);
      longest = std::max(longest, fileCells(std::string_view(text + at + piece, bytes)));
    }
    at = end + 1;
  }
  if (out->start.size() > static_cast<std::size_t>(INT_MAX)) throw std::bad_alloc{};
  out->limitX = static_cast<int>(longest);
  out->limitY = static_cast<int>(out->start.size());
}

std::size_t lineStart(const FileLines& text, std::size_t index) {
  return text.blockStart[index / FileLines::kLinesPerBlock] + text.start[index];
}

}  // namespace

LoadResult readFileLines(std::FILE* file, FileLines* out) {
  *out = FileLines{};
  try {
    if (!readAll(file, out)) {  // a directory, or a read that failed: nothing half-shown
      *out = FileLines{};
      return LoadResult::kCannotOpen;
    }
    indexLines(out);
  } catch (const std::bad_alloc&) {
    *out = FileLines{};
    return LoadResult::kTooLarge;
  }
  return LoadResult::kOk;
}

LoadResult loadFileLines(const std::string& path, FileLines* out) {
  *out = FileLines{};
  // Looked at before the open, which could already act on a device or
  // wait for a FIFO's writer; and again after it, in case of a swap.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return LoadResult::kCannotOpen;
  if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? LoadResult::kCannotOpen : LoadResult::kNotRegular;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return LoadResult::kCannotOpen;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return LoadResult::kNotRegular;
  }
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    close(fd);
    return LoadResult::kCannotOpen;
  }
  const LoadResult result = readFileLines(file, out);
  std::fclose(file);
  return result;
}

std::string_view fileLine(const FileLines& text, int index) {
  if (index < 0 || index >= text.limitY) return {};
  const auto i = static_cast<std::size_t>(index);
  const std::size_t from = lineStart(text, i);
  std::size_t to = i + 1 < text.start.size() ? lineStart(text, i + 1) : text.size;
  // The next line starts right after a piece of a long line, after the line
  // end otherwise.
  if (to > from && text.bytes[to - 1] == '\n') {
    --to;
    if (to > from && text.bytes[to - 1] == '\r') --to;
  }
  return {text.bytes.get() + from, to - from};
}

std::wstring viewerRow(const FileLines& text, int deltaX, int deltaY, int row, int width) {
  std::wstring cells(static_cast<std::size_t>(std::max(width, 0)), L' ');
  const long index = static_cast<long>(deltaY) + row;
  if (index < 0 || index >= text.limitY || deltaX < 0) return cells;
  const std::wstring line = fileGlyphs(fileLine(text, static_cast<int>(index)));
  if (line.size() < static_cast<std::size_t>(deltaX)) return cells;
  const std::wstring shown = line.substr(static_cast<std::size_t>(deltaX), cells.size());
  return cells.replace(0, shown.size(), shown);
}
