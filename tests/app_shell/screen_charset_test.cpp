// The characters the screen hands the toolkit on terminals that are not
// UTF-8, and the notice for a terminal below 80x25. No terminal needed: the
// toolkit's encoding and the locale's character set are given.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "app/base/pc_glyphs.h"
#include "app/ui/screen_charset.h"
#include "app/ui/size_notice.h"
#include "platform/host/console.h"

namespace {

using finalcut::Encoding;

// Checks which character tv::ScreenCharset gives for one the terminal may not be able to show,
// from the toolkit's encoding and the name of the locale's character set alone. One test names the
// expected result per terminal; another runs all 256 PC bytes through each pairing and asks the
// toolkit's own map, through toolkitDraws, whether the result can be drawn. The last one covers
// the lines of the size notice. kAscii is the name glibc gives the C locale's character set.
constexpr const char* kAscii = "ANSI_X3.4-1968";

bool toolkitDraws(wchar_t c, Encoding e) {
  // The first entry with this code point decides; a zero from getCharacter means the toolkit has
  // nothing for it in this encoding.
  for (const auto& entry : finalcut::FCharMap::getCharEncodeMap())
    if (entry.unicode == c) return finalcut::FCharMap::getCharacter(entry, e) != 0;
  return false;
}

TEST(ScreenCharset, CharactersPerTerminal) {
  const struct {
    const char* legend;
    Encoding encoding;
    const char* codeset;
    wchar_t in;
    wchar_t out;
  } rows[] = {
      {"UTF-8: double frame as it is", Encoding::UTF8, "UTF-8", L'═', L'═'},
      {"UTF-8: light shade as it is", Encoding::UTF8, "UTF-8", L'░', L'░'},
      {"line drawing: double frame single", Encoding::VT100, kAscii, L'═', L'─'},
      {"line drawing: double vertical single", Encoding::VT100, kAscii, L'║', L'│'},
      {"line drawing: double corner single", Encoding::VT100, kAscii, L'╔', L'┌'},
      {"line drawing: mixed corner single", Encoding::VT100, kAscii, L'╖', L'┐'},
      {"line drawing: light shade as checkerboard", Encoding::VT100, kAscii, L'░', L'▒'},
      {"line drawing: dark shade as checkerboard", Encoding::VT100, kAscii, L'▓', L'▒'},
      {"line drawing: degree sign through the toolkit", Encoding::VT100, kAscii, L'°', L'°'},
      {"line drawing: arrow through the toolkit", Encoding::VT100, kAscii, L'↑', L'↑'},
      {"line drawing, C locale: menu sign stand-in", Encoding::VT100, kAscii, L'≡', L'='},
      {"line drawing, C locale: square stand-in", Encoding::VT100, kAscii, L'■', L'#'},
      {"line drawing, C locale: accented letter plain", Encoding::VT100, kAscii, L'é', L'e'},
      {"line drawing, C locale: face picture stand-in", Encoding::VT100, kAscii, L'☺', L'o'},
      {"line drawing, Latin-1: accented letter as its byte", Encoding::VT100, "ISO-8859-1", L'é', L'\xE9'},
      {"line drawing, Latin-1: menu sign stand-in", Encoding::VT100, "ISO-8859-1", L'≡', L'='},
      {"ASCII: double frame", Encoding::ASCII, kAscii, L'═', L'='},
      {"ASCII: single frame", Encoding::ASCII, kAscii, L'─', L'-'},
      {"ASCII: corner", Encoding::ASCII, kAscii, L'╔', L'+'},
      {"ASCII: degree sign", Encoding::ASCII, kAscii, L'°', L'o'},
      {"ASCII: shade", Encoding::ASCII, kAscii, L'░', L'#'},
      {"not a PC character, none in the toolkit", Encoding::VT100, kAscii, L'\x4E00', L'?'},
      {"plain ASCII as it is", Encoding::ASCII, kAscii, L'A', L'A'},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    // Compared as numbers so that a failure prints code points, whatever the terminal running the
    // test can show.
    EXPECT_EQ(static_cast<unsigned>(tv::ScreenCharset(r.encoding, r.codeset).screenChar(r.in)),
              static_cast<unsigned>(r.out));
  }
}

// Whatever the terminal, every character of the PC set (and every picture
// of a control byte) becomes one the toolkit draws in one cell: plain
// ASCII, one it maps itself, or one byte of the locale's set.
TEST(ScreenCharset, EveryPcCharacterStaysOneCell) {
  const Encoding encodings[] = {Encoding::VT100, Encoding::PC, Encoding::ASCII};
  for (Encoding e : encodings) {
    for (const char* codeset : {kAscii, "ISO-8859-1"}) {
      SCOPED_TRACE(std::string(codeset) + " encoding " + std::to_string(static_cast<int>(e)));
      const tv::ScreenCharset set(e, codeset);
      for (int b = 0; b < 256; ++b) {
        const auto pc = static_cast<unsigned char>(b);
        // For a control byte the first may give the control itself, which is skipped below, and
        // the second its picture, so both are tried.
        for (char32_t in : {pc_char_to_unicode(pc), pcGlyph(pc)}) {
          if (in < 0x20 || in == 0x7F) continue;  // control bytes stay controls
          const wchar_t out = set.screenChar(static_cast<wchar_t>(in));
          const bool ascii = out >= 0x20 && out < 0x7F;
          const bool mapped = toolkitDraws(out, e);
          // 0x80 to 0x9F are left out because they are control codes in ISO-8859-1. In the ASCII
          // locale no high byte is accepted on this ground.
          const bool byte = out >= 0xA0 && out <= 0xFF && std::string(codeset) != kAscii;
          EXPECT_TRUE(ascii || mapped || byte) << "byte " << b << " gave " << static_cast<unsigned>(out);
        }
      }
    }
  }
}

TEST(SizeNotice, TellsWhatIsNeededAndWhatThereIs) {
  const auto lines = tv::sizeNoticeLines(60, 20);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "The monitor needs a terminal of 80x25.");
  EXPECT_EQ(lines[1], "This one is 60x20.");
  EXPECT_EQ(lines[2], "Enlarge it to go on.");
  // Columns come first, and the real width is given even where only the rows fall short.
  EXPECT_EQ(tv::sizeNoticeLines(132, 10)[1], "This one is 132x10.");
}

}  // namespace
