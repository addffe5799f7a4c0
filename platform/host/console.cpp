#include "platform/host/console.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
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

// ASCII stand-ins of bytes 0x80..0xFF, in the order of kHigh. Corners and
// junctions are '+', double horizontal lines '=' (the active window's
// frame stays told apart from the others).
constexpr char kAscii[] =
    "Cueaaaac" "eeeiiiAA" "EaAooouu" "yOUcLYPf"   // 80..9F
    "aiounNao" "?--%%!<>" "###|++++" "++|+++++"   // A0..BF
    "++++-+++" "+++++=++" "++++++++" "+++#_||-"   // C0..DF
    "aBGpEsut" "FOOd8fen" "=+><||/~" "o..vn2# ";  // E0..FF
static_assert(sizeof kAscii == 129);

// The registered name of plain US-ASCII, the answer when the locale gives no set.
constexpr const char* kAsciiCodeset = "ANSI_X3.4-1968";

// A character set: how each PC byte from 0x80 up goes out.
struct Charset {
  // Only the bytes kind uses the table; utf8 encodes each character, and pc sends the bytes as
  // they are.
  enum class Kind { utf8, pc, bytes } kind = Kind::bytes;
  std::string name;
  char high[128] = {};  // Kind::bytes: the byte for 0x80 + i
};

// Letters and digits of a codeset name, upper case: "utf-8" and "UTF8" agree.
std::string name_key(std::string_view codeset) {
  std::string key;
  for (unsigned char c : codeset)
    if (std::isalnum(c)) key += static_cast<char>(std::toupper(c));
  return key;
}

// The one byte `codeset` has for `cp`, or 0 when it has none (or not as a
// single printable byte, which would not take exactly one cell).
unsigned char single_byte(iconv_t cd, char32_t cp) {
  // The code point in little-endian order, to match the "UTF-32LE" that make_charset opens the
  // converter with.
  char in[4] = {static_cast<char>(cp & 0xFF), static_cast<char>((cp >> 8) & 0xFF),
                static_cast<char>((cp >> 16) & 0xFF), static_cast<char>(cp >> 24)};
  char out[16];
  char* in_at = in;
  char* out_at = out;
  size_t in_left = sizeof in, out_left = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // initial shift state
  if (iconv(cd, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1)) return 0;
  // Flushes what the converter still holds, so that a closing shift sequence counts towards the
  // length tested next.
  if (iconv(cd, nullptr, nullptr, &out_at, &out_left) == static_cast<size_t>(-1)) return 0;
  // Exactly one byte may come out: the table has room for one, and converted text must keep its
  // length for columns to line up.
  if (out_at - out != 1) return 0;
  const auto b = static_cast<unsigned char>(out[0]);
  return b < 0x20 || b == 0x7F ? 0 : b;
}

std::unique_ptr<Charset> make_charset(std::string_view codeset) {
  auto set = std::make_unique<Charset>();
  // Keeps the spelling the caller gave, since iconv_open takes this name and not the shortened
  // key.
  set->name = codeset;
  const std::string key = name_key(codeset);
  if (key == "UTF8") {
    set->kind = Charset::Kind::utf8;
    return set;
  }
  if (key == "IBM437" || key == "CP437" || key == "437") {
    set->kind = Charset::Kind::pc;
    return set;
  }
  for (int i = 0; i < 128; ++i) set->high[i] = kAscii[i];
  const iconv_t cd = iconv_open(set->name.c_str(), "UTF-32LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return set;  // unknown set: ASCII alone
  for (int i = 0; i < 128; ++i) {
    if (const unsigned char b = single_byte(cd, kHigh[i])) set->high[i] = static_cast<char>(b);
  }
  iconv_close(cd);
  return set;
}

void append_utf8(std::string& out, char32_t cp) {
  // Surrogates and values past U+10FFFF have no valid UTF-8 form. They cannot come from kHigh, but
  // a wide text from a caller may hold them.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    out += '?';  // no character
  } else if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// For the pc and bytes kinds the result is as long as the input; for utf8 it may be longer. Bytes
// below 0x80 are passed through in all three.
std::string convert(const Charset& set, std::string_view pc) {
  switch (set.kind) {
    case Charset::Kind::utf8: return pc_to_utf8(pc);
    case Charset::Kind::pc: return std::string(pc);
    case Charset::Kind::bytes: break;
  }
  std::string out(pc);
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80) c = set.high[b - 0x80];
  }
  return out;
}

std::string convert_wide(const Charset& set, std::wstring_view text) {
  // Sets other than UTF-8 are reached by way of the PC set, so a character that code page 437
  // lacks becomes '?' even if the target set has it.
  if (set.kind != Charset::Kind::utf8) return convert(set, pc_from_wide(text));
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) append_utf8(out, static_cast<char32_t>(c));
  return out;
}

// `text` decoded from `set`; false when it is not valid there.
bool decode(const Charset& set, std::string_view text, std::wstring* out) {
  out->clear();
  // The caller falls back to pc_to_wide on false, which is the right reading for this set.
  if (set.kind == Charset::Kind::pc) return false;  // pc_to_wide it is
  if (set.kind == Charset::Kind::utf8) {
    for (std::size_t at = 0; at < text.size();) {
      char32_t c = 0;
      if (!pc_utf8_next(text, &at, &c)) return false;
      *out += static_cast<wchar_t>(c);
    }
    return true;
  }
  const iconv_t cd = iconv_open("UTF-32LE", set.name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in(text);
  // Room for one four-byte code point per input byte, and one to spare.
  std::vector<char> wide(text.size() * 4 + 4);
  char* in_at = in.data();
  char* out_at = wide.data();
  size_t in_left = in.size(), out_left = wide.size();
  // An invalid sequence, or one cut off at the end of the text, makes iconv return -1, and the
  // whole text is refused.
  const bool ok = iconv(cd, &in_at, &in_left, &out_at, &out_left) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!ok) return false;
  // iconv has moved out_at past the last byte it wrote, so the loop stops there and not at the end
  // of the buffer.
  for (const char* p = wide.data(); p + 4 <= out_at; p += 4) {
    const auto u = [&](int i) { return static_cast<char32_t>(static_cast<unsigned char>(p[i])); };
    *out += static_cast<wchar_t>(u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24);
  }
  return true;
}

// The console's set, built on first use; the text mode writes from more
// than one thread.
std::mutex console_mutex;
std::unique_ptr<Charset> console_set;

// The caller must hold console_mutex, and keep it while using the reference:
// pc_console_set_charset replaces the object and frees the old one.
const Charset& console_locked() {
  if (!console_set) console_set = make_charset(pc_locale_charset(""));
  return *console_set;
}

// The locale the C library would take for LC_CTYPE from the environment.
std::string ctype_locale_name(const char* name) {
  // A null or empty name means the environment, where the first variable that is not empty wins;
  // with none set it is the "C" locale.
  if (name != nullptr && *name != '\0') return name;
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v != nullptr && *v != '\0') return v;
  }
  return "C";
}

}  // namespace

char32_t pc_char_to_unicode(unsigned char c) {
  return c < 0x80 ? char32_t(c) : char32_t(kHigh[c - 0x80]);
}

char pc_char_to_ascii(unsigned char c) { return c < 0x80 ? static_cast<char>(c) : kAscii[c - 0x80]; }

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

// The reverse of pc_char_to_unicode, by a search through kHigh: U+00B0 is found at index 120 and
// gives 0xF8. What the table lacks becomes '?'.
char pc_char_from_unicode(char32_t c) {
  if (c < 0x80) return static_cast<char>(c);
  for (int i = 0; i < 128; ++i)
    if (kHigh[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

std::string pc_from_wide(std::wstring_view text) {
  // One byte for each wide character, so positions in the two texts agree.
  std::string out(text.size(), '?');
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = pc_char_from_unicode(static_cast<char32_t>(text[i]));
  return out;
}

// Decodes the character at *at and moves *at past it. *at must be below s.size(). On false neither
// *at nor *c has changed. E2 82 AC starts with cp 2, goes to 0x82 and ends as U+20AC.
bool pc_utf8_next(std::string_view s, std::size_t* at, char32_t* c) {
  const auto b0 = static_cast<unsigned char>(s[*at]);
  int more = 0;
  char32_t least = 0, cp = 0;
  if (b0 < 0x80) {
    cp = b0;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    more = 1, least = 0x80, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    more = 2, least = 0x800, cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    more = 3, least = 0x10000, cp = b0 & 0x07;
  } else {
    return false;
  }
  // The lead byte and its followers must all be there; this keeps the loop below inside the text.
  if (s.size() - *at <= static_cast<std::size_t>(more)) return false;
  for (int i = 1; i <= more; ++i) {
    const auto b = static_cast<unsigned char>(s[*at + i]);
    if ((b & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b & 0x3F);
  }
  // least catches overlong forms: E0 80 80 decodes to 0, below 0x800. Lead byte 0xF4 can still
  // pass U+10FFFF, so the upper end is tested too.
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  *c = cp;
  *at += static_cast<std::size_t>(more) + 1;
  return true;
}

bool pc_charset_is_utf8(std::string_view codeset) { return name_key(codeset) == "UTF8"; }

// Builds the set anew on each call, iconv lookups included, and leaves the console's own set
// alone.
std::string pc_to_charset(std::string_view pc, std::string_view codeset) {
  return convert(*make_charset(codeset), pc);
}

std::string pc_wide_to_charset(std::wstring_view text, std::string_view codeset) {
  return convert_wide(*make_charset(codeset), text);
}

std::string pc_locale_charset(const char* name) {
  const std::string locale = ctype_locale_name(name);
  // Asks a temporary locale object, so the program's current locale is neither needed nor changed.
  if (const locale_t loc = newlocale(LC_CTYPE_MASK, locale.c_str(), static_cast<locale_t>(nullptr))) {
    std::string codeset = nl_langinfo_l(CODESET, loc);
    freelocale(loc);
    return codeset;
  }
  // Not installed here: the name still says which set the terminal shows.
  const size_t dot = locale.find('.');
  // Takes what stands between the dot and an '@': "de_DE.ISO-8859-15@euro" has them at 5 and 17,
  // which gives the 11 characters "ISO-8859-15". Without an '@' the rest of the name is taken.
  if (dot != std::string::npos) {
    const size_t end = locale.find('@', dot);
    const std::string codeset = locale.substr(dot + 1, end == std::string::npos ? end : end - dot - 1);
    if (!codeset.empty()) return codeset;
  }
  return kAsciiCodeset;
}

std::string pc_console_charset() {
  std::lock_guard<std::mutex> lock(console_mutex);
  // Returned as a copy, since the set may be replaced once the lock is released.
  return console_locked().name;
}

void pc_console_set_charset(std::string_view codeset) {
  // Built before the lock is taken, so writers do not wait for the iconv lookups.
  auto set = make_charset(codeset);
  std::lock_guard<std::mutex> lock(console_mutex);
  console_set = std::move(set);
}

bool pc_console_utf8() {
  std::lock_guard<std::mutex> lock(console_mutex);
  return console_locked().kind == Charset::Kind::utf8;
}

// False picks the PC set, which sends the bytes unchanged, and not the set of the locale.
void pc_console_set_utf8(bool utf8) { pc_console_set_charset(utf8 ? "UTF-8" : "IBM437"); }

std::string pc_to_console(std::string_view pc) {
  std::lock_guard<std::mutex> lock(console_mutex);
  return convert(console_locked(), pc);
}

std::string pc_wide_to_console(std::wstring_view text) {
  std::lock_guard<std::mutex> lock(console_mutex);
  return convert_wide(console_locked(), text);
}

std::wstring pc_console_to_wide(std::string_view text) {
  std::wstring out;
  {
    // The lock covers the decoding alone. If that fails, whatever is in out is dropped and the
    // text is read as PC bytes, so some result is always given.
    std::lock_guard<std::mutex> lock(console_mutex);
    if (decode(console_locked(), text, &out)) return out;
  }
  return pc_to_wide(text);
}

// Characters that code page 437 lacks come back as '?'.
std::string pc_from_console(std::string_view text) { return pc_from_wide(pc_console_to_wide(text)); }

int pc_fputs(const char* text, std::FILE* out) {
  const size_t n = std::strlen(text);
  // The lock is taken and released inside this call, so it is not held during the write to the
  // stream.
  const std::string converted = pc_to_console(std::string_view(text, n));
  std::fwrite(converted.data(), 1, converted.size(), out);
  // The length in PC characters, whatever number of bytes the conversion made of them.
  return static_cast<int>(n);
}

int pc_vfprintf(std::FILE* out, const char* fmt, std::va_list args) {
  char small[512];
  std::va_list again;
  // args cannot be read twice; the copy serves the second pass for texts that do not fit the small
  // buffer.
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, fmt, args);
  if (n < 0) {
    va_end(again);
    return n;
  }
  // n leaves out the terminator, so 511 fits and 512 does not.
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
