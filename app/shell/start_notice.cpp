#include "app/shell/start_notice.h"

#include <algorithm>

#include "app/ui/static_text.h"
#include "sensor/library.h"

StartNotice startErrorNotice(int16_t code, std::string_view portError, int screenWidth) {
  StartNotice notice{kNoticeBounds, "\n Error during start up...\n\n  "};
  notice.text += gps_error_text(code);  // "Internal system error" for a code without a text
  if (portError.empty()) return notice;
  // The device line in one line when the screen is wide enough, else
  // wrapped (without the indent, which would wrap off alone); the notice
  // keeps its centre and its top.
  const int needed = static_cast<int>(portError.size()) + 3;
  notice.text += needed <= screenWidth ? "\n\n  " : "\n\n";
  notice.text += portError;
  const int width = std::clamp(needed, kNoticeBounds.width(), std::max(screenWidth, kNoticeBounds.width()));
  const int centre = (kNoticeBounds.a.x + kNoticeBounds.b.x) / 2;
  const int left = std::clamp(centre - width / 2, 0, std::max(screenWidth - width, 0));
  const int lines = static_cast<int>(tv::layoutStaticText(notice.text, width, 25).size());
  const int height = std::max(kNoticeBounds.height(), lines + 1);
  notice.bounds = {left, kNoticeBounds.a.y, left + width, kNoticeBounds.a.y + height};
  return notice;
}
