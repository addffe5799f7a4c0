// Console text in the PC character set.
//
// The program's texts keep the PC character set (the degree sign is the
// byte 0xF8, the menu's "≡" is 0xF0). What goes to a terminal is converted
// to the character set of the user's locale: UTF-8 as UTF-8; any other set
// character by character, as the one byte that set has for the character
// (Latin-1 has the degree sign) or else as a one-character ASCII stand-in,
// so that every character still takes exactly one cell and every field
// keeps its width. Texts written to files that other programs read (the
// position log's marks, the configuration file) go through the same
// conversion, so a file says what the screen says.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

// The Unicode code point of one byte of the PC character set.
char32_t pc_char_to_unicode(unsigned char c);

// The UTF-8 form of a text in the PC character set.
std::string pc_to_utf8(std::string_view pc);

// The wide-character form (for widget toolkits taking wchar_t text).
std::wstring pc_to_wide(std::string_view pc);

// The PC byte of Unicode character `c` ('?' when the set has none: the
// euro sign, say), and of each character of `text`.
char pc_char_from_unicode(char32_t c);
std::string pc_from_wide(std::wstring_view text);

// The ASCII stand-in of one PC character: the byte itself below 0x80; else
// one printable ASCII character of like look or meaning ('o' for the degree
// sign, '=' for the menu sign, '-', '=', '|', '+' for frames, '#' for shades
// and blocks, the plain letter for an accented one).
char pc_char_to_ascii(unsigned char c);

// True when `codeset` (as nl_langinfo(CODESET) names it) is UTF-8.
bool pc_charset_is_utf8(std::string_view codeset);

// A text in the PC character set converted for a terminal whose character
// set is `codeset` ("UTF-8", "ISO-8859-1", "ANSI_X3.4-1968", ...): UTF-8
// for UTF-8; the bytes as they are for the PC's own set ("IBM437",
// "CP437"); for any other set each character as the single byte that set
// has for it, else its ASCII stand-in (also for a set the C library cannot
// convert to). One output character for each input character, except UTF-8.
std::string pc_to_charset(std::string_view pc, std::string_view codeset);

// The character set of the locale `name` ("" reads LC_ALL, LC_CTYPE, LANG
// as the C library does): its CODESET when the locale is installed, else
// the set its name gives ("xx_YY.UTF-8" -> "UTF-8"), else ASCII
// ("ANSI_X3.4-1968").
std::string pc_locale_charset(const char* name);

// The console's character set: pc_locale_charset("") read once, or what
// pc_console_set_charset put there.
std::string pc_console_charset();
void pc_console_set_charset(std::string_view codeset);
// True when the console's character set is UTF-8.
bool pc_console_utf8();
// Tests: true sets UTF-8; false the PC set (bytes go out as they are).
void pc_console_set_utf8(bool utf8);

// Unicode text (typed, say) converted for `codeset` as pc_to_charset
// converts PC text; a character the PC set lacks is kept in UTF-8 and is
// '?' in any other set. A code point that is no character is '?'.
std::string pc_wide_to_charset(std::wstring_view text, std::string_view codeset);

// The next character of UTF-8 text `s` from `*at` into `*c`, `*at` moved
// past it; false (nothing moved) when the bytes there are not the
// shortest form of a character.
bool pc_utf8_next(std::string_view s, std::size_t* at, char32_t* c);

// Text in the console's character set (a file name, a text read back from
// a file) as wide characters: decoded from that set; a text that is not
// valid in it (an older one in the PC set) as PC text (pc_to_wide).
std::wstring pc_console_to_wide(std::string_view text);
// The same in the PC character set (for the program's own texts).
std::string pc_from_console(std::string_view text);

// pc_to_charset and pc_wide_to_charset for the console's character set:
// for the terminal, and for files other programs read.
std::string pc_to_console(std::string_view pc);
std::string pc_wide_to_console(std::wstring_view text);

// printf into the console: formats in the PC character set, converts for
// the terminal, writes to `out` (stdout by default). Returns the number of
// PC characters formatted, or a negative value when formatting failed.
int pc_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int pc_vfprintf(std::FILE* out, const char* fmt, std::va_list args);
int pc_fprintf(std::FILE* out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int pc_fputs(const char* text, std::FILE* out);
