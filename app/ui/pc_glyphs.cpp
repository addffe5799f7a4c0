#include "app/ui/pc_glyphs.h"

#include "platform/console.h"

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
