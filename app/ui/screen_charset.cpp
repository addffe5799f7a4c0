#include "app/ui/screen_charset.h"

#include <langinfo.h>

#include <clocale>

#include "app/base/pc_glyphs.h"
#include "platform/host/console.h"

namespace tv {

namespace {

// The line-drawing set has single frames and one shade: the PC set's box
// characters 0xB0..0xDA as the single-line ones of the same shape, its
// shades as the checkerboard (0xB1).
constexpr char kSingleFrames[] =
    "\xB1\xB1\xB1\xB3\xB4\xB4\xB4\xBF" "\xBF\xB4\xB3\xBF\xD9\xD9\xD9\xBF"  // B0..BF
    "\xC0\xC1\xC2\xC3\xC4\xC5\xC3\xC3" "\xC0\xDA\xC1\xC2\xC3\xC4\xC5\xC1"  // C0..CF
    "\xC1\xC2\xC2\xC0\xC0\xDA\xDA\xC5" "\xC5\xD9\xDA";                     // D0..DA
constexpr unsigned char kFramesFirst = 0xB0;
constexpr unsigned char kFramesLast = 0xDA;
static_assert(sizeof kSingleFrames == kFramesLast - kFramesFirst + 2);

unsigned char singleFrame(unsigned char pc) {
  if (pc < kFramesFirst || pc > kFramesLast) return pc;
  return static_cast<unsigned char>(kSingleFrames[pc - kFramesFirst]);
}

// True when the toolkit draws `c` in `encoding` itself.
bool toolkitHas(wchar_t c, finalcut::Encoding encoding) {
  for (const auto& entry : finalcut::FCharMap::getCharEncodeMap())
    if (entry.unicode == c) return finalcut::FCharMap::getCharacter(entry, encoding) != 0;
  return false;
}

bool lineDrawing(finalcut::Encoding e) {
  return e == finalcut::Encoding::VT100 || e == finalcut::Encoding::PC;
}

// The terminal's: one for the process, as the terminal is.
ScreenCharset& terminalCharset() {
  static ScreenCharset charset;
  return charset;
}

}  // namespace

ScreenCharset::ScreenCharset(finalcut::Encoding encoding, std::string_view codeset)
    : encoding_{encoding}, codeset_{codeset} {
  if (encoding_ == finalcut::Encoding::UTF8) return;
  for (int b = 0; b < 256; ++b) {
    const auto pc = static_cast<unsigned char>(b);
    const auto c = static_cast<wchar_t>(pc >= 0x80 ? pc_char_to_unicode(pc) : pcGlyph(pc));
    if (c >= 0x80) chars_.emplace(c, choose(c, pc));
  }
}

wchar_t ScreenCharset::choose(wchar_t c, unsigned char pc) const {
  if (lineDrawing(encoding_)) {
    const auto single = static_cast<wchar_t>(pc_char_to_unicode(singleFrame(pc)));
    if (single != c && toolkitHas(single, encoding_)) return single;
    if (toolkitHas(c, encoding_)) return c;
  }
  if (pc < 0x80) return static_cast<wchar_t>(pcGlyphAscii(pc));
  // The byte the locale's set has for it, as the toolkit writes a
  // character it has no mapping for (Latin-1 is Unicode's first 256), else
  // the console's stand-in.
  const char text[] = {static_cast<char>(pc), '\0'};
  const auto b = static_cast<unsigned char>(pc_to_charset(text, codeset_)[0]);
  if (b < 0x80 || b == c || !toolkitHas(b, encoding_)) return b;
  return static_cast<wchar_t>(pc_char_to_ascii(pc));
}

wchar_t ScreenCharset::screenChar(wchar_t c) const {
  if (c < 0x80 || encoding_ == finalcut::Encoding::UTF8) return c;
  const auto it = chars_.find(c);
  if (it != chars_.end()) return it->second;
  return toolkitHas(c, encoding_) ? c : L'?';
}

void followTerminalLocale() {
  std::setlocale(LC_NUMERIC, "C");
  terminalCharset() = ScreenCharset{finalcut::FVTerm::getFOutput()->getEncoding(), nl_langinfo(CODESET)};
}

wchar_t screenChar(wchar_t c) { return terminalCharset().screenChar(c); }

finalcut::FString screenText(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) c = screenChar(c);
  return finalcut::FString{out};
}

finalcut::FString screenText(std::string_view pcText) { return screenText(pc_to_wide(pcText)); }

}  // namespace tv
