// Program texts (PC character set) for terminals of any locale: UTF-8,
// single-byte sets that have some of the characters, and plain ASCII. The
// sets are named directly, so no test depends on the locales installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host/console.h"
#include "tests/support/temp_dir.h"

namespace {

// Checks the conversion between texts in the PC character set, wide texts and the bytes of a
// terminal's set. The first tests hand a set name straight to the converters and compare exact
// bytes, row by row. Two more check how a locale name, or the environment when that name is empty,
// leads to such a set name. The last one selects a set for the console and runs printing, typed
// text and reading back through it. Environment and console set belong to the whole process, so
// the tests that change them put them back or reset them at the end.
constexpr const char* kAscii = "ANSI_X3.4-1968";

TEST(ConsoleCharset, PcTextsPerTerminalSet) {
  const struct {
    const char* legend;
    // The literals are split after \xF8 because a hex escape takes in every hex digit that
    // follows: "\xF830'" would be read as one oversized character.
    std::string pc;
    const char* codeset;
    std::string expected;
  } rows[] = {
      {"plain text is left alone", "Lat: 12 N", "UTF-8", "Lat: 12 N"},
      {"plain text is left alone in ASCII", "Lat: 12 N", kAscii, "Lat: 12 N"},
      {"degree sign, UTF-8", "33\xF8" "30'", "UTF-8", "33\u00B0" "30'"},
      {"degree sign, Latin-1 has it", "33\xF8" "30'", "ISO-8859-1", "33\xB0" "30'"},
      {"degree sign, ASCII stand-in", "33\xF8" "30'", kAscii, "33o30'"},
      {"menu sign, UTF-8", "\xF0", "UTF-8", "\u2261"},
      {"menu sign, not in Latin-1", "\xF0", "ISO-8859-1", "="},
      {"menu sign, ASCII", "\xF0", kAscii, "="},
      {"double frame, UTF-8", "\xC9\xCD\xBB\xBA\xC8\xBC", "UTF-8", "\u2554\u2550\u2557\u2551\u255A\u255D"},
      {"double frame, Latin-1", "\xC9\xCD\xBB\xBA\xC8\xBC", "ISO-8859-1", "+=+|++"},
      {"single frame, ASCII", "\xDA\xC4\xBF\xB3\xC0\xD9\xC3\xB4", kAscii, "+-+|++++"},
      {"shades, UTF-8", "\xB0\xB1\xB2\xDB", "UTF-8", "\u2591\u2592\u2593\u2588"},
      {"shades, ASCII", "\xB0\xB1\xB2\xDB", kAscii, "####"},
      {"accented letters, Latin-1", "\x82\x81\xA4", "ISO-8859-1", "\xE9\xFC\xF1"},
      {"accented letters, ASCII", "\x82\x81\xA4", kAscii, "eun"},
      {"plus-minus and middle dot, Latin-1", "\xF1\xFA", "ISO-8859-1", "\xB1\xB7"},
      {"box drawing in a set that has it (KOI8-R)", "\xC4\xB3", "KOI8-R", "\x80\x81"},
      {"the PC set itself: bytes as they are", "5\xF8 \xF0", "IBM437", "5\xF8 \xF0"},
      {"names differ only in case and dashes", "\xF8", "utf8", "\u00B0"},
      {"a set the C library does not know: ASCII", "5\xF8", "NO-SUCH-SET", "5o"},
      {"a multi-byte set: stand-in keeps one cell", "5\xF8\xCD", "EUC-JP", "5o="},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    EXPECT_EQ(pc_to_charset(r.pc, r.codeset), r.expected);
  }
}

// Typed texts (a mark for the log) in the set of the locale: what the PC
// set lacks survives in UTF-8 only.
TEST(ConsoleCharset, TypedTextsPerSet) {
  const struct {
    const char* legend;
    std::wstring typed;
    const char* codeset;
    std::string expected;
  } rows[] = {
      {"plain text is left alone", L"gate 3, \"B\"", "UTF-8", "gate 3, \"B\""},
      {"accent, degree and euro, UTF-8", L"\u00E9 5\u00B0 \u20AC", "UTF-8", "\u00E9 5\u00B0 \u20AC"},
      {"beyond the first plane, UTF-8", L"\U0001F6A9", "UTF-8", "\U0001F6A9"},
      {"a surrogate is no character", std::wstring(1, static_cast<wchar_t>(0xD800)), "UTF-8", "?"},
      {"beyond Unicode", std::wstring(1, static_cast<wchar_t>(0x110000)), "UTF-8", "?"},
      {"accent and degree, Latin-1; euro lacking", L"\u00E9\u00B0\u20AC", "ISO-8859-1", "\xE9\xB0?"},
      {"the PC set itself", L"\u00E9\u00B0\u20AC", "IBM437", "\x82\xF8?"},
      {"ASCII stand-ins", L"\u00E9\u00B0\u20AC", kAscii, "eo?"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    EXPECT_EQ(pc_wide_to_charset(r.typed, r.codeset), r.expected);
  }
  // No set is named here, as the result is always PC bytes. The "!" after the euro shows that
  // conversion goes on past a character that became "?".
  EXPECT_EQ(pc_from_wide(L"\u00E9\u00B0\u20AC!"), "\x82\xF8?!");
}

// Every character of the PC set takes one cell in every single-byte set:
// one byte out, printable, and ASCII whenever the set has nothing better.
TEST(ConsoleCharset, EveryCharacterKeepsOneCell) {
  // Only single-byte sets belong in this list; in UTF-8 the degree sign alone takes two bytes and
  // the size check would fail.
  for (const char* codeset : {kAscii, "ISO-8859-1", "ISO-8859-15", "CP1252", "KOI8-R"}) {
    SCOPED_TRACE(codeset);
    for (int b = 0x20; b < 0x100; ++b) {
      if (b == 0x7F) continue;
      const std::string out = pc_to_charset(std::string(1, static_cast<char>(b)), codeset);
      ASSERT_EQ(out.size(), 1u) << "byte " << b;
      // Where plain char is signed, bytes from 0x80 up are negative and would fail the test
      // against 0x20. 0x80 to 0x9F must pass, since KOI8-R has its box drawing there.
      const auto c = static_cast<unsigned char>(out[0]);
      EXPECT_TRUE(c >= 0x20 && c != 0x7F) << "byte " << b;
    }
  }
  for (int b = 0x80; b < 0x100; ++b) {
    const char c = pc_char_to_ascii(static_cast<unsigned char>(b));
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << b;
  }
}

TEST(ConsoleCharset, SetOfTheLocale) {
  // The xx_YY names match no locale, so the set has to come from the text between the dot and any
  // "@": "xx_YY.UTF-8@euro" gives UTF-8.
  const struct {
    const char* legend;
    const char* locale;
    const char* codeset;
  } rows[] = {
      {"C is ASCII", "C", kAscii},
      {"POSIX is ASCII", "POSIX", kAscii},
      {"C.UTF-8", "C.UTF-8", "UTF-8"},
      {"not installed: the set its name gives", "xx_YY.ISO-8859-1", "ISO-8859-1"},
      {"not installed, with a modifier", "xx_YY.UTF-8@euro", "UTF-8"},
      {"not installed and no set named: ASCII", "xx_YY", kAscii},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    EXPECT_EQ(pc_locale_charset(r.locale), r.codeset);
  }
}

// Without a name the environment decides, LC_ALL first, then LC_CTYPE, LANG.
TEST(ConsoleCharset, EnvironmentOrder) {
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::string saved[3];
  // Kept apart from the saved text because an unset variable and an empty one differ: the first
  // has to be unset again, not set to "".
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* v = std::getenv(names[i]);
    had[i] = v != nullptr;
    if (v) saved[i] = v;
  }
  const struct {
    const char* legend;
    const char* all;
    const char* ctype;
    const char* lang;
    const char* codeset;
  } rows[] = {
      {"LANG alone", nullptr, nullptr, "xx_YY.ISO-8859-1", "ISO-8859-1"},
      {"LC_CTYPE over LANG", nullptr, "C.UTF-8", "C", "UTF-8"},
      {"LC_ALL over both", "C", "C.UTF-8", "C.UTF-8", kAscii},
      {"an empty value does not count", "", nullptr, "C.UTF-8", "UTF-8"},
      {"nothing set: C", nullptr, nullptr, nullptr, kAscii},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    // Same order as names, so one index pairs a variable with its value. A null pointer unsets the
    // variable, while "" sets it to an empty text.
    const char* values[] = {r.all, r.ctype, r.lang};
    for (int i = 0; i < 3; ++i) {
      if (values[i]) setenv(names[i], values[i], 1);
      else unsetenv(names[i]);
    }
    EXPECT_EQ(pc_locale_charset(""), r.codeset);
  }
  for (int i = 0; i < 3; ++i) {
    if (had[i]) setenv(names[i], saved[i].c_str(), 1);
    else unsetenv(names[i]);
  }
}

TEST(ConsoleCharset, ConsoleOutputFollowsItsSet) {
  fdtest::TempDir d("/tmp/fdcs");
  const std::string path = d.file("out");
  const struct {
    const char* codeset;
    std::string expected;
    std::string typed;  // of a typed "é€"
    std::wstring back;  // what that reads back as
    std::wstring oldName;  // a name in the PC set: its bytes in this set, or PC text
  } rows[] = {
      {"UTF-8", "Elev 45\u00B0 \u2261", "\u00E9\u20AC", L"\u00E9\u20AC", L"caf\u00E9.log"},
      {"ISO-8859-1", "Elev 45\xB0 =", "\xE9?", L"\u00E9?", L"caf\u0082.log"},
      {kAscii, "Elev 45o =", "e?", L"e?", L"caf\u00E9.log"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.codeset);
    pc_console_set_charset(r.codeset);
    EXPECT_EQ(pc_console_charset(), r.codeset);
    EXPECT_EQ(pc_console_utf8(), std::string(r.codeset) == "UTF-8");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The result counts PC characters, not bytes written: "Elev 45" is 7, and the degree sign, the
    // space and the menu sign make 10. In UTF-8 the file holds 13 bytes.
    EXPECT_EQ(pc_fprintf(f, "Elev %d\xF8 %c", 45, '\xF0'), 10);
    std::fclose(f);
    EXPECT_EQ(fdtest::slurp(path), r.expected);
    EXPECT_EQ(pc_wide_to_console(L"\u00E9\u20AC"), r.typed);
    // Read back: the set's own bytes, else an older text's PC bytes.
    EXPECT_EQ(pc_console_to_wide(r.typed), r.back);
    // A lone 0x82 is not valid UTF-8 and lies outside ASCII, so there it is taken as PC text, an e
    // with acute. In Latin-1 it is a byte of the set and stays U+0082.
    EXPECT_EQ(pc_console_to_wide("caf\x82.log"), r.oldName);
    EXPECT_EQ(pc_from_console(r.typed), pc_from_wide(r.back));
  }
  pc_console_set_utf8(false);
}

}  // namespace
