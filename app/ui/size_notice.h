// The notice that covers the screen while the terminal is smaller than the
// 80x25 the monitor is laid out for, and goes when the terminal grows again
// (the windows are drawn as before: the toolkit only cuts them).
#pragma once

#include <sys/wait.h>  // before the toolkit: a macro clash otherwise
#include <final/final.h>

#include <string>
#include <vector>

namespace tv {

inline constexpr int kNeededColumns = 80;
inline constexpr int kNeededRows = 25;
// The least the toolkit can write to: it puts the terminal's last cell out
// by way of the cell before it, which one column does not have (the write
// then lands outside its screen's memory).
inline constexpr int kLeastColumns = 2;
inline constexpr int kLeastRows = 1;

// The notice's lines for a terminal of `columns` by `rows`.
std::vector<std::string> sizeNoticeLines(int columns, int rows);

class TSizeNotice : public finalcut::FWindow {
 public:
  explicit TSizeNotice(finalcut::FWidget* parent);
  finalcut::FString getClassName() const override { return "TSizeNotice"; }
  // Whether it holds the terminal's output (too small for the toolkit):
  // whoever pauses the output meanwhile leaves it paused.
  bool holdsOutput() const { return held_; }

 protected:
  // Called for every widget when the terminal's size changes.
  void adjustSize() override;
  void draw() override;
  void onTimer(finalcut::FTimerEvent*) override;

 private:
  void follow();
  // Holds all output to the terminal while it is smaller than the least,
  // and lets it go (a whole new frame) once it is not.
  void holdOutput();
  // Runs follow every `ms` milliseconds (0: not at all).
  void watch(int ms);

  static constexpr int kSoonMs = 1;
  static constexpr int kOnTopMs = 250;  // only while the notice is shown
  int timer_ = 0;
  int timer_ms_ = 0;
  bool held_ = false;
};

}  // namespace tv
