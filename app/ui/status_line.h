// The status line at the bottom of the screen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/base/commands.h"
#include "app/ui/tv_window.h"

namespace tv {

// One drawn status item: " " text " " from column x; the part between the
// tildes is drawn as a hot key.
struct StatusCell {
  int x = 0;      // first column of the item (its leading blank)
  int width = 0;  // cells of the item, both blanks included
  std::string hot;
  std::string rest;
  int16_t command = 0;
};

// The items of kStatusTable with text that fit in `width` columns.
std::vector<StatusCell> statusLayout(int width);
// The command of the item under column x, or 0.
int16_t statusCommandAt(int x, int width);

// Draws the layout; a left click on an item runs its command.
class TStatusLine : public finalcut::FStatusBar {
 public:
  TStatusLine(finalcut::FWidget* parent, std::function<void(int16_t)> run);
  finalcut::FString getClassName() const override { return "TStatusLine"; }

 protected:
  void draw() override;
  void onMouseDown(finalcut::FMouseEvent* ev) override;
  void onMouseUp(finalcut::FMouseEvent* ev) override;
  void onMouseMove(finalcut::FMouseEvent* ev) override;

 private:
  std::function<void(int16_t)> run_;
  int16_t pressed_ = 0;
};

}  // namespace tv
