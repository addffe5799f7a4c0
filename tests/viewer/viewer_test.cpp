// The file viewer's text: how a file is split into stored lines (from a
// file of known size and from a pipe, whose size is not known), what a row
// shows, and that every byte takes one cell.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>
#include <thread>
#include <vector>

#include "app/base/file_lines.h"
#include "app/ui/file_viewer.h"
#include "app/base/pc_glyphs.h"
#include "tests/support/temp_dir.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

std::vector<std::string> storedLines(const FileLines& text) {
  std::vector<std::string> lines;
  for (int i = 0; i < text.limitY; ++i) lines.emplace_back(fileLine(text, i));
  return lines;
}

LoadResult loadFromFile(const std::string& bytes, FileLines* out) {
  fdtest::TempDir dir;
  const std::string path = dir.file("text");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return loadFileLines(path, out);
}

// Through a pipe, written by a thread: the reader cannot know the size.
LoadResult loadFromPipe(const std::string& bytes, FileLines* out) {
  int fds[2];
  if (pipe(fds) != 0) return LoadResult::kCannotOpen;
  std::thread writer([&] {
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t n = write(fds[1], bytes.data() + at, bytes.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    close(fds[1]);
  });
  std::FILE* f = fdopen(fds[0], "rb");
  const LoadResult r = readFileLines(f, out);
  std::fclose(f);
  writer.join();
  return r;
}

FileLines textOf(const std::string& bytes) {
  FileLines t;
  EXPECT_EQ(loadFromFile(bytes, &t), LoadResult::kOk);
  return t;
}

TEST(FileViewerLines, SplitAsTheViewerStoresThem) {
  using S = std::string;
  const S x256(256, 'x');
  struct Case {
    const char* legend;
    S bytes;
    std::vector<S> lines;
    int limitX;
  };
  const Case cases[] = {
      {"empty file", "", {}, 0},
      {"blank lines kept", "a\n\nb\n", {"a", "", "b"}, 1},
      {"only line ends", "\n\n", {"", ""}, 0},
      {"last line without line end", "ab\ncd", {"ab", "cd"}, 2},
      {"no extra line after a final line end", "ab\n", {"ab"}, 2},
      {"CR LF ends a line", "one\r\ntwo\r\n", {"one", "two"}, 3},
      {"CR LF alone is one empty line", "\r\n", {""}, 0},
      {"a lone CR stays", "a\rb\n", {"a\rb"}, 3},
      {"CR CR LF keeps the first CR", "a\r\r\n", {"a\r"}, 2},
      {"CR at the end without LF stays", "ab\r", {"ab\r"}, 3},
      {"tab is a character of the line", "a\tb\n", {"a\tb"}, 3},
      {"NUL bytes are characters", S("a\0b\n\0", 5), {S("a\0b", 3), S("\0", 1)}, 3},
      {"0x7F and 0xFF are characters", "\x7f\xff\n", {"\x7f\xff"}, 2},
      {"long line in 256-character pieces, nothing lost",
       S(600, 'x') + "\n",
       {x256, x256, S(88, 'x')},
       256},
      {"long last line without line end", S(300, 'z'), {S(256, 'z'), S(44, 'z')}, 256},
      {"exactly 256 characters is one line", x256 + "\nz", {x256, "z"}, 256},
      {"256 characters and CR LF is one line", x256 + "\r\n", {x256}, 256},
      {"two whole pieces, no empty third", x256 + x256 + "\n", {x256, x256}, 256},
      {"a CR ending a piece stays in it", S(255, 'x') + "\ry\n", {S(255, 'x') + "\r", "y"}, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    for (auto load : {loadFromFile, loadFromPipe}) {
      FileLines l;
      ASSERT_EQ(load(c.bytes, &l), LoadResult::kOk);
      EXPECT_EQ(storedLines(l), c.lines);
      EXPECT_EQ(l.limitX, c.limitX);
      EXPECT_EQ(l.limitY, static_cast<int>(c.lines.size()));
    }
  }
}

// More lines than one index block, read through a pipe in several chunks.
TEST(FileViewerLines, ManyLinesAcrossIndexBlocksAndReadChunks) {
  std::string bytes;
  const int count = 200000;
  for (int i = 0; i < count; ++i) bytes += "line " + std::to_string(i) + (i % 2 ? "\r\n" : "\n");
  for (auto load : {loadFromFile, loadFromPipe}) {
    FileLines l;
    ASSERT_EQ(load(bytes, &l), LoadResult::kOk);
    ASSERT_EQ(l.limitY, count);
    for (int i : {0, 65535, 65536, 131072, count - 1}) EXPECT_EQ(fileLine(l, i), "line " + std::to_string(i));
    EXPECT_EQ(l.limitX, 11);  // "line 199999"
  }
}

TEST(FileViewerLines, MissingFilesAndDirectoriesCannotBeOpened) {
  FileLines none;
  EXPECT_EQ(loadFileLines("/nonexistent-dir/file.txt", &none), LoadResult::kCannotOpen);
  fdtest::TempDir dir;
  EXPECT_EQ(loadFileLines(dir.path(), &none), LoadResult::kCannotOpen);  // a directory
  EXPECT_EQ(none.limitY, 0);
}

// What never ends (a FIFO, a terminal: the sensor's own line among them)
// is refused at once, nothing read from it and no writer waited for.
TEST(FileViewerLines, OnlyRegularFilesAreRead) {
  fdtest::TempDir dir;
  const std::string fifo = dir.file("fifo"), held = dir.file("held");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(held.c_str(), 0600), 0);
  const int writer = open(held.c_str(), O_RDWR | O_NONBLOCK);  // a writer that never ends
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "x\n", 2), 2);
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  ASSERT_EQ(write(terminal, "y\n", 2), 2);
  ASSERT_EQ(symlink(ptsname(terminal), dir.file("line").c_str()), 0);
  for (const std::string& path : {held, std::string(ptsname(terminal)), dir.file("line"), fifo}) {
    SCOPED_TRACE(path);
    FileLines none;
    EXPECT_EQ(loadFileLines(path, &none), LoadResult::kNotRegular);
    EXPECT_EQ(none.limitY, 0);
  }
  char byte;
  EXPECT_EQ(read(writer, &byte, 1), 1);  // still there: nobody took it
  close(writer);
  close(terminal);
}

// In a child: 1 GB of address space, a file of 2 GB refused and a small one
// read after it. Ends the process with 0 when both went so.
[[noreturn]] void loadWithLittleMemory(const std::string& big, const std::string& small) {
  const rlimit limit{1L << 30, 1L << 30};
  setrlimit(RLIMIT_AS, &limit);
  FileLines t;
  const bool tooLarge = loadFileLines(big, &t) == LoadResult::kTooLarge && t.limitY == 0;
  const bool smallOk = loadFileLines(small, &t) == LoadResult::kOk && t.limitY == 1;
  std::_Exit(tooLarge && smallOk ? 0 : 1);
}

// "File too large" is what a load says when memory runs out: a file larger
// than the address space the process may use, in a child process.
TEST(FileViewerLines, TooLargeOnlyWhenMemoryRunsOut) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
  fdtest::TempDir dir;
  const std::string big = dir.file("big"), small = dir.file("small");
  std::FILE* f = std::fopen(big.c_str(), "wb");
  ASSERT_EQ(ftruncate(fileno(f), 2L << 30), 0);  // sparse: takes no room
  std::fclose(f);
  f = std::fopen(small.c_str(), "wb");
  std::fputs("still readable\n", f);
  std::fclose(f);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(loadWithLittleMemory(big, small), ::testing::ExitedWithCode(0), "");
}

TEST(FileViewerRows, DrawnWithTheScrollOffsets) {
  const FileLines t = textOf("short\na much longer line\n\n");
  struct Case {
    const char* legend;
    int dx, dy, row, width;
    std::wstring cells;
  };
  const Case cases[] = {
      {"first row", 0, 0, 0, 8, L"short   "},
      {"cut to the width", 0, 1, 0, 6, L"a much"},
      {"scrolled right past a short line: blank", 7, 0, 0, 5, L"     "},
      {"longer line shows its tail", 7, 1, 0, 5, L"longe"},
      {"beyond the last line: blank", 0, 2, 1, 4, L"    "},
      {"empty line: blank", 0, 0, 2, 3, L"   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(viewerRow(t, c.dx, c.dy, c.row, c.width), c.cells);
  }
  EXPECT_EQ(tv::clampDelta(5, 3, 10), 0);  // everything fits
  EXPECT_EQ(tv::clampDelta(-2, 30, 10), 0);
  EXPECT_EQ(tv::clampDelta(25, 30, 10), 20);
}

TEST(FileViewerRows, ControlBytesShowAsTheCharacterSetsPictures) {
  const FileLines t = textOf(std::string("a\tb\0\x1b[2J\r\x7f\xff\x01\x1f\xf8", 14) + "\n");
  EXPECT_EQ(viewerRow(t, 0, 0, 0, 15), L"a\u25CBb \u2190[2J\u266A\u2302\u00A0\u263A\u25BC\u00B0 ");
}

// Each of the 256 byte values is one printable character one cell wide, so
// no line can move the cursor or tear the window's frame.
TEST(FileViewerRows, EveryByteTakesExactlyOneCell) {
  const std::string old = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  for (int c = 0; c < 256; ++c) {
    const auto g = static_cast<wchar_t>(pcGlyph(static_cast<unsigned char>(c)));
    EXPECT_EQ(wcwidth(g), 1) << "byte " << c;
    EXPECT_FALSE(std::iswcntrl(static_cast<wint_t>(g))) << "byte " << c;
  }
  std::setlocale(LC_CTYPE, old.c_str());
}

// A log from before marks were written in UTF-8 (PC set: é 0x82, ° 0xF8)
// and one from after, and one holding both: each line shows its text, and
// the scroll room counts characters.
TEST(FileViewerRows, OldAndNewLogsShowTheirMarks) {
  const std::string head = "14:03:07,-33.50000,+151.25000,328.1,005.0,22.4,";
  const std::wstring shown = L"14:03:07,-33.50000,+151.25000,328.1,005.0,22.4,";
  const struct {
    const char* legend;
    std::string mark;
    std::wstring cells;
  } rows[] = {
      {"PC set", "caf\x82 5\xF8", L"caf\u00E9 5\u00B0"},
      {"UTF-8", "caf\u00E9 5\u00B0 \u20AC", L"caf\u00E9 5\u00B0 \u20AC"},
      {"UTF-8, quoted", "\"a, \"\"\u00E9\"\"\"", L"\"a, \"\"\u00E9\"\"\""},
      {"PC bytes that look like UTF-8 lead bytes", "\xC3 \xE2\x82", L"\u251C \u0393\u00E9"},
      {"a cut sequence is no UTF-8", "\u00E9\xC3", L"\u251C\u2310\u251C"},
      {"an overlong form is no UTF-8", "\xC0\xAF", L"\u2514\u00BB"},
      {"wide and invisible characters take one cell", "\u4E2D\u200B\u0301\u00E9", L"\uFFFD\uFFFD\uFFFD\u00E9"},
  };
  std::string both;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    const FileLines t = textOf(head + r.mark + "\r\n");
    const std::wstring line = shown + r.cells;
    EXPECT_EQ(viewerRow(t, 0, 0, 0, static_cast<int>(line.size()) + 1), line + L" ");
    EXPECT_EQ(viewerRow(t, static_cast<int>(shown.size()), 0, 0, 3), (r.cells + L"   ").substr(0, 3));
    EXPECT_EQ(t.limitX, static_cast<int>(line.size()));
    both += head + r.mark + "\n";
  }
  const FileLines t = textOf(both);
  ASSERT_EQ(t.limitY, static_cast<int>(std::size(rows)));
  for (int i = 0; i < t.limitY; ++i)
    EXPECT_EQ(viewerRow(t, static_cast<int>(shown.size()), i, 0, 2), rows[i].cells.substr(0, 2)) << rows[i].legend;
}

// Every character a UTF-8 line may show takes one cell, as every byte of
// an older file does.
TEST(FileViewerRows, EveryDecodedCharacterTakesOneCell) {
  const std::string old = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const wchar_t g = fileGlyph(c);
    ASSERT_EQ(wcwidth(g), 1) << "U+" << std::hex << static_cast<unsigned>(c);
    ASSERT_FALSE(std::iswcntrl(static_cast<wint_t>(g))) << "U+" << std::hex << static_cast<unsigned>(c);
  }
  std::setlocale(LC_CTYPE, old.c_str());
}

TEST(FileViewerRows, WindowNumbersCountUpForTheRun) {
  const int first = tv::takeViewNumber();
  EXPECT_EQ(tv::takeViewNumber(), first + 1);
  EXPECT_EQ(tv::takeViewNumber(), first + 2);
}

}  // namespace
