// The input-line dialogs of the settings, the log file and marking: which
// there are, their layouts, and what their line takes. Free of the
// toolkit, for the commands that ask for them; app/ui/input_dialog.h
// runs them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/base/tv_coords.h"

// The input line of the dialogs takes at most this many characters (the
// 128 bytes of its text with the end).
inline constexpr std::size_t kInputTextMax = 127;

// The input-line dialogs.
enum class InputDialog : uint8_t { kLogInterval, kLocalOffset, kLogFile, kMark };

struct InputDialogLayout {
  const char* title;
  const char* label;
  tv::TRect bounds;  // on the desktop
  tv::TRect input;
  tv::TRect labelAt;
  tv::TRect ok;
  tv::TRect cancel;  // empty: no Cancel button
};

// clang-format off
inline constexpr InputDialogLayout kInputDialogs[] = {
    // title                label                       bounds            input           label           OK               Cancel
    {"LOG Interval",      "Log Interval (seconds):", {25, 8, 55, 16}, {3, 3, 26, 4}, {2, 2, 28, 3}, {10, 5, 20, 7}, {}},
    {"Local Time Offset", "Offset (+/-hh:mm)",       {25, 8, 55, 16}, {3, 3, 26, 4}, {2, 2, 28, 3}, {10, 5, 20, 7}, {}},
    {"GPS Log File",      "GPS Log Filename:",       {25, 8, 55, 16}, {3, 3, 26, 4}, {2, 2, 28, 3}, {10, 5, 20, 7}, {}},
    {"Manual Marking",    "Enter Mark ID:",          {20, 8, 60, 16}, {3, 3, 37, 4}, {2, 2, 28, 3}, {15, 5, 25, 7}, {28, 5, 38, 7}},
};
// clang-format on

inline const InputDialogLayout& inputDialogLayout(InputDialog which) {
  return kInputDialogs[static_cast<int>(which)];
}
