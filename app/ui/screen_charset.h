// The characters the screen is given, for the terminal it runs on.
//
// On a UTF-8 terminal every character goes to the toolkit as it is. On any
// other, the toolkit draws what its encoding has (the terminal's
// line-drawing set: single frames, a checkerboard shade, the degree sign;
// or plain ASCII), so the double frames and the other shades of the PC
// character set become single frames and the checkerboard first. A
// character the toolkit cannot draw is given as the byte the locale's
// character set has for it (Latin-1 has the degree sign and the accented
// letters), else as the console's ASCII stand-in (platform/host/console.h).
// Every character stays one cell wide, so every field keeps its place.
#pragma once

#include <sys/wait.h>  // before the toolkit: a macro clash otherwise
#include <final/final.h>

#include <string>
#include <string_view>
#include <unordered_map>

namespace tv {

// The toolkit's text for a text in the PC character set (control bytes
// stay controls).
finalcut::FString screenText(std::string_view pcText);
// The same for characters given in Unicode: frames, arrows, and the
// pictures of the PC set's bytes (pc_glyphs.h).
finalcut::FString screenText(std::wstring_view text);
wchar_t screenChar(wchar_t c);

// Once the toolkit has set the locale from the user's and set up the
// terminal, before anything is drawn: reads the toolkit's encoding and the
// locale's character set (until then every character is given as it is),
// and puts numbers back into the C locale's form, the one the screen's and
// the log's formats are written for ("45.0", never "45,0").
void followTerminalLocale();

// What one terminal can show: the table behind screenChar.
class ScreenCharset {
 public:
  ScreenCharset() = default;  // UTF-8: everything as it is
  // `encoding` is the toolkit's, `codeset` the locale's (as
  // nl_langinfo(CODESET) names it).
  ScreenCharset(finalcut::Encoding encoding, std::string_view codeset);
  wchar_t screenChar(wchar_t c) const;

 private:
  // For `c`, the text character or the picture of byte `pc`.
  wchar_t choose(wchar_t c, unsigned char pc) const;

  finalcut::Encoding encoding_ = finalcut::Encoding::UTF8;
  std::string codeset_;
  std::unordered_map<wchar_t, wchar_t> chars_;  // the PC set's characters and pictures
};

}  // namespace tv
