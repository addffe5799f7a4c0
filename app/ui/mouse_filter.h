// The event filter for the mouse: a button press counts only when the
// buttons state is exactly the left button; every other press (right,
// middle, wheel) is dropped before the toolkit sees it. Releases and moves
// pass, so a left drag still works.
#pragma once

#include <cstddef>

namespace tv {

enum class MouseReport { kX11, kSgr, kUrxvt };

struct MouseVerdict {
  std::size_t length = 0;  // bytes of the report, ESC included; 0 when incomplete
  bool pass = false;
};

// `report` starts at the ESC of a terminal's mouse report of `kind`.
MouseVerdict judgeMouseReport(MouseReport kind, const char* report);

// Puts the filter in front of the toolkit's mouse handling.
void installMouseFilter();

}  // namespace tv
