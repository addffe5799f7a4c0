#include "app/ui/mouse_filter.h"

#include <sys/wait.h>
#include <final/final.h>

#include <cstdlib>
#include <cstring>

namespace tv {

namespace {

constexpr int kButtonMask = 3;  // 0 left, 1 middle, 2 right, 3 release (X11)
// Motion and wheel are flags on top of the button number: 32 is a move with the left button held,
// 64 a wheel step.
constexpr int kMotion = 32;
constexpr int kWheel = 64;

}  // namespace

MouseVerdict judgeMouseReport(MouseReport kind, const char* r) {
  MouseVerdict v;
  int code = 0;
  bool release = false;
  switch (kind) {
    case MouseReport::kX11:  // ESC [ M b x y
      // Too short to judge: length stays 0, which marks the report as incomplete.
      if (std::strlen(r) < 6) return v;
      v.length = 6;
      // The button byte is sent with 32 added: 32 is a left press, 34 a right press, 35 a release.
      code = static_cast<unsigned char>(r[3]) - 32;
      release = (code & kButtonMask) == 3 && (code & kWheel) == 0;
      break;
    case MouseReport::kSgr:  // ESC [ < b ; x ; y M|m
    case MouseReport::kUrxvt: {  // ESC [ b ; x ; y M
      const char* end = std::strpbrk(r + 2, "Mm");
      if (end == nullptr) return v;
      v.length = static_cast<std::size_t>(end - r) + 1;
      if (kind == MouseReport::kSgr) {
        code = std::atoi(r + 3);
        // This format names the button in a release as well, so only the final letter tells it
        // from a press.
        release = *end == 'm';
      } else {
        code = std::atoi(r + 2) - 32;
        release = (code & kButtonMask) == 3 && (code & kWheel) == 0;
      }
      break;
    }
  }
  const bool press = !release && (code & kMotion) == 0;
  // "ESC [ < 2 ; 10 ; 5 M" has code 2, a right press, and is dropped with length 10; ending in m
  // it passes. The bits 4, 8 and 16 are not tested, so a left press with code 16 passes too.
  v.pass = !press || ((code & kButtonMask) == 0 && (code & kWheel) == 0);
  return v;
}

void installMouseFilter() {
  using finalcut::FKey;
  auto& keyboard = finalcut::FKeyboard::getInstance();
  keyboard.setMouseTrackingCommand(finalcut::FKeyboardCommand([] {
    auto& kb = finalcut::FKeyboard::getInstance();
    auto& mouse = finalcut::FMouseControl::getInstance();
    const FKey key = kb.getKey();
    auto& buffer = kb.getKeyBuffer();
    const MouseReport kind = key == FKey::X11mouse         ? MouseReport::kX11
                             : key == FKey::Extended_mouse ? MouseReport::kSgr
                                                           : MouseReport::kUrxvt;
    const MouseVerdict verdict = judgeMouseReport(kind, buffer);
    // An incomplete report also has pass false, but its length of 0 sends it on to the toolkit
    // instead of cutting it. The move below includes the terminating null, and input after the
    // report stays in the buffer.
    if (!verdict.pass && verdict.length > 0) {
      // Cut the report out of the key buffer: the toolkit never sees it.
      std::memmove(buffer, buffer + verdict.length, std::strlen(buffer + verdict.length) + 1);
      return;
    }
    // What the toolkit does with a report itself.
    const auto type = kind == MouseReport::kX11   ? finalcut::FMouse::MouseType::X11
                      : kind == MouseReport::kSgr ? finalcut::FMouse::MouseType::Sgr
                                                  : finalcut::FMouse::MouseType::Urxvt;
    mouse.setRawData(type, buffer);
    kb.hasUnprocessedInput() = mouse.hasUnprocessedInput();
    if (!mouse.hasData()) return;
    mouse.processEvent(kb.getKeyPressedTime());
    kb.hasUnprocessedInput() = mouse.hasUnprocessedInput();
    mouse.clearEvent();
  }));
}

}  // namespace tv
