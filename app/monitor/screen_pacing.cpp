// What of the window's drawing reaches the terminal, and when: the values
// drawn again only when they changed, the texts that wait for the next
// flush.
#include <algorithm>
#include <cstring>
#include <utility>

#include "app/monitor/monitor_screen.h"

namespace monitor {

namespace {

// Keeps `*from` (or zeros without it) in `kept`; true when that changed it.
template <typename Record>
bool keep(Record& kept, const Record* from) {
  const Record now = from != nullptr ? *from : Record{};
  if (std::memcmp(&kept, &now, sizeof now) == 0) return false;
  kept = now;
  return true;
}

}  // namespace

bool DrawnValues::changed(const DrawInput& in) {
  const Flags flags{in.logging,        in.selection != nullptr, in.health != nullptr,
                    in.position != nullptr, in.courseSpeed != nullptr, in.positionStale,
                    in.courseSpeedStale, in.noDataSeconds};
  bool changed = !drawn_ || flags != flags_;
  drawn_ = true;
  flags_ = flags;
  changed = keep(selection_, in.selection) || changed;
  changed = keep(health_, in.health) || changed;
  changed = keep(position_, in.position) || changed;
  changed = keep(course_speed_, in.courseSpeed) || changed;
  return changed;
}

// ---- FlushPacing --------------------------------------------------------------------------

bool FlushPacing::wrote(const ScreenText& text) {
  if (!text.deferrable) {
    urgent_ = true;
    return true;
  }
  auto same = std::find_if(held_.begin(), held_.end(), [&](const ScreenText& h) { return h.at == text.at; });
  if (same == held_.end()) held_.push_back(text);
  else *same = text;
  return false;
}

ScreenTexts FlushPacing::flushed() {
  urgent_ = false;
  return std::exchange(held_, {});
}

}  // namespace monitor
