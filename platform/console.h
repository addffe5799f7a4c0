// Console text in the PC character set.
//
// The program's texts keep the PC character set (the degree sign is the
// byte 0xF8, the menu's "≡" is 0xF0). What goes to a Linux terminal is
// converted to UTF-8 when the terminal's locale asks for UTF-8; otherwise
// the bytes go out as they are.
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

// True when the console's locale (LC_ALL, LC_CTYPE, LANG) names UTF-8.
// Read once; pc_console_set_utf8 overrides it (tests).
bool pc_console_utf8();
void pc_console_set_utf8(bool utf8);

// printf into the console: formats in the PC character set, converts for
// the terminal, writes to `out` (stdout by default). Returns the number of
// PC characters formatted, or a negative value when formatting failed.
int pc_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int pc_vfprintf(std::FILE* out, const char* fmt, std::va_list args);
int pc_fprintf(std::FILE* out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int pc_fputs(const char* text, std::FILE* out);
