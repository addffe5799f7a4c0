/*
 * Breaks a text into placed lines and draws them in the widget's box. The layout is not stored:
 * each draw computes it anew from the text and the current size, so a new text or size needs no
 * other update.
 */
#include "app/ui/static_text.h"

namespace tv {

std::vector<TextLine> layoutStaticText(std::string_view text, int width, int height) {
  std::vector<TextLine> out;
  bool centre = false;
  std::size_t i = 0;
  auto emit = [&](std::string_view line) {
    TextLine l;
    l.text = std::string(line);
    // Four characters in a width of 10 start at column (10 - 4) / 2 = 3.
    l.x = centre ? (width - static_cast<int>(line.size())) / 2 : 0;
    if (l.x < 0) l.x = 0;
    out.push_back(std::move(l));
  };
  while (i <= text.size() && static_cast<int>(out.size()) < height && width > 0) {
    if (i < text.size() && text[i] == '\003') {
      centre = true;
      ++i;
    }
    std::size_t end = text.find('\n', i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view para = text.substr(i, end - i);
    // Wrap at the last blank that fits; a word longer than the line is cut.
    while (static_cast<int>(para.size()) > width && static_cast<int>(out.size()) < height) {
      // The search includes the blank just past the edge: "hello world" at width 5 is cut at 5
      // into "hello" and "world".
      std::size_t cut = para.rfind(' ', static_cast<std::size_t>(width));
      if (cut == std::string_view::npos || cut == 0) cut = static_cast<std::size_t>(width);
      emit(para.substr(0, cut));
      para.remove_prefix(cut);
      while (!para.empty() && para.front() == ' ') para.remove_prefix(1);
    }
    // An empty line counts only if a line break ends it, so a final "\n" adds no line.
    if (static_cast<int>(out.size()) < height && (!para.empty() || end < text.size())) emit(para);
    if (end >= text.size()) break;
    // Reset per paragraph, so all wrapped pieces of a centred one are centred.
    centre = false;
    i = end + 1;
  }
  return out;
}

TStaticText::TStaticText(finalcut::FWidget* parent, const tv::TRect& bounds,
                         std::string_view pcText, tv::ColorRole role, tv::Space space)
    : FWidget{parent}, text_{pcText}, role_{role} {
  if (space == tv::Space::kScreen) ignorePadding();
  setGeometry(tv::fcPos(space, bounds), tv::fcSize(bounds), false);
  unsetFocusable();
}

void TStaticText::setText(std::string_view pcText) {
  text_ = std::string(pcText);
  redraw();
}

void TStaticText::draw() {
  const int w = static_cast<int>(getWidth());
  const int h = static_cast<int>(getHeight());
  // Blanks the whole box first, as the lines may cover less than the previous text did.
  for (int y = 0; y < h; ++y) tv::writeText(*this, {0, y}, "", role_, w);
  for (std::size_t y = 0; const TextLine& l : layoutStaticText(text_, w, h))
    tv::writeText(*this, {l.x, static_cast<int>(y++)}, l.text, role_);
}

}  // namespace tv
