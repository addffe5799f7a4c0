// Static text as the dialogs show it: "\n" breaks a line, a line that
// begins with the byte 3 is centred, words wrap at the right edge.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/ui/tv_window.h"

namespace tv {

struct TextLine {
  int x = 0;         // first column
  std::string text;  // PC character set
};

// The lines of `pcText` in a box `width` columns wide, at most `height`
// lines (the rest is cut off).
std::vector<TextLine> layoutStaticText(std::string_view pcText, int width, int height);

// A static text in its rectangle of the owner's coordinates.
class TStaticText : public finalcut::FWidget {
 public:
  TStaticText(finalcut::FWidget* parent, const tv::TRect& bounds, std::string_view pcText,
              tv::ColorRole role, tv::Space space = tv::Space::kChild);
  void setText(std::string_view pcText);
  finalcut::FString getClassName() const override { return "TStaticText"; }

 protected:
  void draw() override;

 private:
  std::string text_;
  tv::ColorRole role_;
};

}  // namespace tv
