// The lines of a file as the file viewer holds and draws them.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

inline constexpr std::size_t kViewerPieceLength = 256;
// More text than this is refused as too large for the viewer.
inline constexpr std::size_t kViewerMaxBytes = 4u << 20;

enum class LoadResult { kOk, kCannotOpen, kTooLarge };

struct FileLines {
  std::vector<std::string> lines;
  int limitX = 0;  // length of the longest line
  int limitY = 0;  // number of lines
};

// Reads `file` (text mode: CR LF ends a line like LF) into `out`. A line
// longer than kViewerPieceLength is stored as consecutive pieces of that
// length, no character lost. A last line without a line end is stored; no
// empty line follows a final line end. More than `maxBytes` of text gives
// kTooLarge with `out` emptied; a read error (a directory, say) gives
// kCannotOpen with `out` emptied.
LoadResult readFileLines(std::FILE* file, FileLines* out, std::size_t maxBytes = kViewerMaxBytes);
// Opens `path` and reads it; kCannotOpen when it cannot be opened.
LoadResult loadFileLines(const std::string& path, FileLines* out,
                         std::size_t maxBytes = kViewerMaxBytes);

// Row `row` of a view `width` cells wide scrolled to (deltaX, deltaY): the
// part of line deltaY + row from column deltaX, at most `width` characters,
// padded with blanks to `width`.
std::string viewerRow(const FileLines& text, int deltaX, int deltaY, int row, int width);
