/*
 * Lays out the status items from kStatusTable, draws them and runs the one clicked. Drawing and
 * hit-testing both call statusLayout with the current width, so an item that was dropped for lack
 * of room cannot be clicked either.
 */
#include "app/ui/status_line.h"

#include <cstring>

namespace tv {

std::vector<StatusCell> statusLayout(int width) {
  std::vector<StatusCell> cells;
  int x = 0;
  for (const StatusEntry& e : kStatusTable) {
    if (e.text == nullptr) continue;
    StatusCell c;
    // "~F1~ Help" gives hot "F1" and rest " Help", 7 characters and a width of 9; without a pair
    // of tildes the whole text is rest.
    const char* open = std::strchr(e.text, '~');
    const char* close = open ? std::strchr(open + 1, '~') : nullptr;
    if (open != nullptr && close != nullptr) {
      c.hot.assign(open + 1, close);
      c.rest = close + 1;
    } else {
      c.rest = e.text;
    }
    const int len = static_cast<int>(c.hot.size() + c.rest.size());
    c.x = x;
    c.width = len + 2;
    c.command = e.command;
    // Only the trailing blank may fall off the edge. x advances past a dropped item too, so every
    // later one is dropped as well.
    if (x + len < width) cells.push_back(c);
    x += len + 2;
  }
  return cells;
}

int16_t statusCommandAt(int x, int width) {
  for (const StatusCell& c : statusLayout(width))
    if (x >= c.x && x < c.x + c.width) return c.command;
  return 0;
}

TStatusLine::TStatusLine(finalcut::FWidget* parent, std::function<void(int16_t)> run)
    : FStatusBar{parent}, run_{std::move(run)} {}

void TStatusLine::draw() {
  const int w = static_cast<int>(getWidth());
  tv::writeText(*this, {0, 0}, "", tv::ColorRole::kStatusNormal, w);
  for (const StatusCell& c : statusLayout(w)) {
    tv::writeText(*this, {c.x, 0}, " ", tv::ColorRole::kStatusNormal);
    tv::writeText(*this, {c.x + 1, 0}, c.hot, tv::ColorRole::kStatusHotKey);
    tv::writeText(*this, {c.x + 1 + static_cast<int>(c.hot.size()), 0}, c.rest + " ",
                  tv::ColorRole::kStatusNormal);
  }
}

// The toolkit's own hit-testing follows its hidden layout of status keys:
// this one follows the drawn items.
void TStatusLine::onMouseDown(finalcut::FMouseEvent* ev) {
  pressed_ = ev->getButton() == finalcut::MouseButton::Left
                 ? statusCommandAt(ev->getX() - 1, static_cast<int>(getWidth()))
                 : 0;
}

// Left empty so that the base class's handling of moves does not run.
void TStatusLine::onMouseMove(finalcut::FMouseEvent*) {}

void TStatusLine::onMouseUp(finalcut::FMouseEvent* ev) {
  const int16_t command = statusCommandAt(ev->getX() - 1, static_cast<int>(getWidth()));
  // Runs only if press and release hit the same command; 0 stands for no item.
  if (pressed_ != 0 && command == pressed_ && run_) run_(command);
  pressed_ = 0;
}

}  // namespace tv
