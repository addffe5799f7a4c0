/*
 * Turns code page 437 text into Unicode through a 128-entry table and writes it to stdio streams,
 * as UTF-8 or byte for byte. The printf-style calls format in the PC character set first and hand
 * the finished text to pc_fputs, where the encoding is chosen. That choice sits in utf8_mode,
 * taken from the environment on first use unless pc_console_set_utf8 has set it before.
 */
#include "platform/console.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Bytes 0x80..0xFF of the PC character set (code page 437).
constexpr char16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

int utf8_mode = -1;  // -1: not yet read from the locale

// The first variable that is set and not empty decides alone, so LC_ALL=C gives false even when
// LANG names UTF-8.
bool locale_says_utf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v) {
      return std::strstr(v, "UTF-8") || std::strstr(v, "utf8") || std::strstr(v, "UTF8") ||
             std::strstr(v, "utf-8");
    }
  }
  return false;
}

// Three bytes are the longest form needed, because kHigh holds 16-bit values. PC byte 0xF8 is
// U+00B0 and goes out as C2 B0; 0xF0 is U+2261 and goes out as E2 89 A1.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

char32_t pc_char_to_unicode(unsigned char c) {
  return c < 0x80 ? char32_t(c) : char32_t(kHigh[c - 0x80]);
}

std::string pc_to_utf8(std::string_view pc) {
  std::string out;
  out.reserve(pc.size());
  for (unsigned char c : pc) append_utf8(out, pc_char_to_unicode(c));
  return out;
}

std::wstring pc_to_wide(std::string_view pc) {
  std::wstring out;
  out.reserve(pc.size());
  for (unsigned char c : pc) out += static_cast<wchar_t>(pc_char_to_unicode(c));
  return out;
}

bool pc_console_utf8() {
  // A negative mode means undecided; after this line it is 0 or 1, and the environment is not read
  // again.
  if (utf8_mode < 0) utf8_mode = locale_says_utf8() ? 1 : 0;
  return utf8_mode == 1;
}

void pc_console_set_utf8(bool utf8) { utf8_mode = utf8 ? 1 : 0; }

int pc_fputs(const char* text, std::FILE* out) {
  if (pc_console_utf8()) {
    const std::string u = pc_to_utf8(text);
    std::fwrite(u.data(), 1, u.size(), out);
  } else {
    std::fputs(text, out);
  }
  // Counts PC characters, not the bytes written: a degree sign counts 1 though its UTF-8 form
  // takes two bytes.
  return static_cast<int>(std::strlen(text));
}

int pc_vfprintf(std::FILE* out, const char* fmt, std::va_list args) {
  char small[512];
  std::va_list again;
  // The first vsnprintf uses up args, so a second pass needs its own copy, ended on each way out.
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, fmt, args);
  if (n < 0) {
    va_end(again);
    return n;
  }
  // A length of 511 still fits with its terminator; from 512 on the text was cut and is formatted
  // again at full size.
  if (static_cast<size_t>(n) < sizeof small) {
    va_end(again);
    pc_fputs(small, out);
    return n;
  }
  std::vector<char> big(static_cast<size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), fmt, again);
  va_end(again);
  pc_fputs(big.data(), out);
  return n;
}

int pc_printf(const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  const int n = pc_vfprintf(stdout, fmt, args);
  va_end(args);
  return n;
}

int pc_fprintf(std::FILE* out, const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  const int n = pc_vfprintf(out, fmt, args);
  va_end(args);
  return n;
}
