// The PC character set as pictures: every byte one printable character, the
// control bytes (0x00-0x1F, 0x7F) included, for text that shows bytes as
// they are (the file viewer) and for the scroll bars' arrows, which are
// such bytes. The program's other texts keep their control bytes as
// controls (see platform/host/console.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The character shown for byte `c`: the character set's picture for a
// control byte (0x00 shows blank), else what pc_char_to_unicode gives.
char32_t pcGlyph(unsigned char c);

// The ASCII stand-in of the picture of byte `c` ('o' for the faces, '^'
// for an arrow up, ...): for terminals without those pictures.
char pcGlyphAscii(unsigned char c);

// The glyphs of `pc`, one per byte.
std::wstring pcGlyphs(std::string_view pc);

// The glyphs of a line of a file: its characters when it is valid UTF-8 and
// has bytes above ASCII (as the program writes its files, and most other
// programs theirs), else pcGlyphs (an older file in the PC set). Control
// bytes show as pictures either way; a decoded character that might not
// take exactly one cell (wide, combining, invisible) shows as U+FFFD.
std::wstring fileGlyphs(std::string_view bytes);
// How many glyphs fileGlyphs gives (without building them for ASCII).
std::size_t fileCells(std::string_view bytes);
// The glyph of one decoded character above ASCII, as fileGlyphs shows it.
wchar_t fileGlyph(char32_t c);
