// The clock at the right end of the menu bar line.
#pragma once

#include <string>

#include "app/ui/tv_window.h"
#include "platform/host/pc_clock.h"

namespace tv {

// The time of day as the clock shows it: "hh:mm:ss".
std::string clockText(const PcDateTime& t);
// The PC clock's time of day now.
std::string clockTextNow();

// The clock's screen rectangle in an application of `width` columns: the
// last 9 columns of the top line.
tv::TRect clockBounds(int width);

class TClockView : public finalcut::FWindow {
 public:
  TClockView(finalcut::FWidget* parent, const tv::TRect& screenBounds);
  // Reads the PC clock and redraws.
  virtual void update();
  const std::string& timeText() const { return time_text_; }
  finalcut::FString getClassName() const override { return "TClockView"; }

 protected:
  // The terminal's size changed: back to the end of the top line.
  void adjustSize() override;
  void draw() override;

 private:
  std::string time_text_ = "        ";  // eight blanks until the first update
};

}  // namespace tv
