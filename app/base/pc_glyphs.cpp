/*
 * Turns bytes into characters meant to fill one cell each, so a screen column is an index into the
 * resulting string. Control bytes come from fixed tables, other bytes from the console's
 * conversion. A file line is tried as UTF-8 first, and its decoded characters pass a width filter.
 * No state is kept between calls.
 */
#include "app/base/pc_glyphs.h"

#include <algorithm>

#include "platform/host/console.h"

namespace {

constexpr char16_t kControlGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
};
constexpr char32_t kDeleteGlyph = 0x2302;  // 0x7F
// Their ASCII stand-ins, in the same order.
constexpr char kControlAscii[] = " oo*****" "*o*oodd*" "><|!PS_|" "^v><L-^v";
static_assert(sizeof kControlAscii == 33);

// Ranges of characters that take one cell everywhere: letters of the
// European scripts, their punctuation, currency, arrows, mathematical
// signs, frames and blocks. Beyond them only the PC set's own characters.
constexpr struct {
  char32_t first, last;
} kOneCell[] = {
    {0x00A0, 0x02FF}, {0x0370, 0x0377}, {0x037A, 0x037F}, {0x0384, 0x038A}, {0x038C, 0x038C},
    {0x038E, 0x03A1}, {0x03A3, 0x0482}, {0x048A, 0x052F}, {0x1E00, 0x1EFF}, {0x2010, 0x2027},
    {0x202F, 0x205E}, {0x20A0, 0x20C0}, {0x2100, 0x214F}, {0x2190, 0x22FF}, {0x2500, 0x25FC},
};

bool pcHas(char32_t c) {
  for (int b = 1; b < 256; ++b)
    if (pcGlyph(static_cast<unsigned char>(b)) == c) return true;
  return false;
}

// Without the cast, a signed char above 0x7F would be negative and pass as ASCII.
bool isAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; });
}

}  // namespace

char32_t pcGlyph(unsigned char c) {
  if (c < 0x20) return kControlGlyphs[c];
  if (c == 0x7F) return kDeleteGlyph;
  return pc_char_to_unicode(c);
}

char pcGlyphAscii(unsigned char c) {
  if (c < 0x20) return kControlAscii[c];
  if (c == 0x7F) return '^';
  return pc_char_to_ascii(c);
}

std::wstring pcGlyphs(std::string_view pc) {
  std::wstring out(pc.size(), L' ');
  for (std::size_t i = 0; i < pc.size(); ++i)
    out[i] = static_cast<wchar_t>(pcGlyph(static_cast<unsigned char>(pc[i])));
  return out;
}

// The linear search in pcHas runs only for characters outside the ranges, such as U+0301, which
// falls between the first two.
wchar_t fileGlyph(char32_t c) {
  for (const auto& r : kOneCell)
    if (c >= r.first && c <= r.last) return static_cast<wchar_t>(c);
  return static_cast<wchar_t>(pcHas(c) ? c : 0xFFFD);
}

std::wstring fileGlyphs(std::string_view bytes) {
  if (isAscii(bytes)) return pcGlyphs(bytes);
  std::wstring out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    char32_t c = 0;
    // One malformed sequence discards what was decoded so far and redoes the whole line bytewise,
    // so a line never mixes both readings.
    if (!pc_utf8_next(bytes, &at, &c)) return pcGlyphs(bytes);
    out += c < 0x80 ? static_cast<wchar_t>(pcGlyph(static_cast<unsigned char>(c))) : fileGlyph(c);
  }
  return out;
}

// Must agree with fileGlyphs: the two bytes C3 A9 count as one cell, but a lone E9 makes every
// byte count.
std::size_t fileCells(std::string_view bytes) { return isAscii(bytes) ? bytes.size() : fileGlyphs(bytes).size(); }
