// The notices of the start-up: "Initializing" while it runs, and what it
// shows when it failed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/base/tv_coords.h"

inline constexpr tv::TRect kNoticeBounds{25, 9, 55, 16};
inline constexpr const char* kInitNotice = "\n  Initializing...\n\n  Please Wait...";

// The notice the start-up shows when it failed with the library's `code`
// (the error's text, or "Internal system error" for codes it has none for);
// `portError` ("path: reason" when the sensor's device could not be opened,
// else "") adds a line, for which the notice widens about its centre, up to
// `screenWidth`, and grows downward when the line must wrap.
struct StartNotice {
  tv::TRect bounds;  // screen coordinates
  std::string text;  // static text, PC character set
};
StartNotice startErrorNotice(int16_t code, std::string_view portError, int screenWidth);
