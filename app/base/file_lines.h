// The lines of a file as the file viewer holds and draws them: the file's
// bytes in one block and the offset of every line, so that a log of
// hundreds of megabytes costs little more than its own size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t kViewerPieceLength = 256;

enum class LoadResult { kOk, kCannotOpen, kTooLarge, kNotRegular };

struct FileLines {
  std::unique_ptr<char[]> bytes;  // the file as read
  std::size_t size = 0;           // bytes used in `bytes`
  // Where each stored line starts: line i at blockStart[i / kLinesPerBlock]
  // + start[i]. A block of lines spans a few megabytes at most, so 32 bits
  // reach and the index costs 4 bytes a line.
  static constexpr std::size_t kLinesPerBlock = 1u << 16;
  std::vector<std::uint64_t> blockStart;
  std::vector<std::uint32_t> start;
  int limitX = 0;  // cells of the longest line
  int limitY = 0;  // number of lines
};

// Reads `file` (text mode: CR LF ends a line like LF) into `out`. A line
// longer than kViewerPieceLength is stored as consecutive pieces of that
// length, no character lost. A last line without a line end is stored; no
// empty line follows a final line end. Returns kTooLarge when memory for the
// text or its index ran out (or it has more lines than a scroll range
// counts), kCannotOpen on a read error (a directory, say); `out` is emptied
// after either.
LoadResult readFileLines(std::FILE* file, FileLines* out);
// Opens `path` and reads it; kCannotOpen when it cannot be opened,
// kNotRegular (nothing read, nothing waited for) when it is not a regular
// file: a device, a FIFO or the sensor's own line never ends, and its
// bytes are not the viewer's to take.
LoadResult loadFileLines(const std::string& path, FileLines* out);

// Stored line `index` (0 .. limitY - 1) without its line end.
std::string_view fileLine(const FileLines& text, int index);

// Row `row` of a view `width` cells wide scrolled to (deltaX, deltaY): the
// glyphs (fileGlyphs: a UTF-8 line decoded, any other one byte a cell,
// control bytes as pictures) of line deltaY + row from column deltaX, at
// most `width` of them, padded with blanks to `width`. Each line is taken
// on its own, so a log with old lines in the PC set and new ones in UTF-8
// shows both.
std::wstring viewerRow(const FileLines& text, int deltaX, int deltaY, int row, int width);
