// What of the window's drawing reaches the terminal, and when: the values
// drawn again only when they changed, the texts that wait for the next
// flush.
#include <algorithm>
#include <cstring>
#include <utility>

#include "app/monitor/monitor_screen.h"

namespace monitor {

namespace {

// Keeps `value` in `kept`; true when that changed it.
template <typename Value>
bool keep(Value& kept, const Value& value) {
  if (kept == value) return false;
  kept = value;
  return true;
}

// The same for a packed record, byte for byte.
template <typename Record>
bool keepBytes(Record& kept, const Record& now) {
  if (std::memcmp(&kept, &now, sizeof now) == 0) return false;
  kept = now;
  return true;
}

// Keeps `*from` (or zeros without it) in `kept` and whether there is one in
// `had`; true when either changed.
template <typename Record>
bool keep(Record& kept, bool& had, const Record* from) {
  const bool presence = keep(had, from != nullptr);
  return keepBytes(kept, from != nullptr ? *from : Record{}) || presence;
}

}  // namespace

unsigned DrawnValues::changed(const DrawInput& in) {
  unsigned parts = drawn_ ? 0u : kDrawAll;
  drawn_ = true;
  // Each input is kept whatever the others did.
  if (keep(logging_, in.logging)) parts |= kDrawLogging;
  if (keep(selection_, has_selection_, in.selection)) parts |= kDrawFixMode;
  if (keep(health_, has_health_, in.health)) parts |= kDrawStatus;
  if (keep(position_, has_position_, in.position) | keep(position_stale_, in.positionStale))
    parts |= kDrawPosition;
  if (keep(course_speed_, has_course_speed_, in.courseSpeed) | keep(course_speed_stale_, in.courseSpeedStale))
    parts |= kDrawCourseSpeed;
  if (keep(no_data_seconds_, in.noDataSeconds)) parts |= kDrawNoData;
  parts &= ~kDrawTable;
  if (in.tableChanged) parts |= tableChanges(in);
  return parts;
}

// Each entry as drawValuesTexts draws it: listed or blank, its values and
// the marker from the selection it compares with.
unsigned DrawnValues::tableChanges(const DrawInput& in) {
  const int count = in.entries != nullptr ? std::clamp(in.satelliteCount, 0, kTableEntries) : 0;
  const SatelliteSelectionRecord none{};
  const SatelliteSelectionRecord& selection = in.markerSelection != nullptr ? *in.markerSelection : none;
  unsigned parts = table_drawn_ ? 0u : kDrawTable;
  table_drawn_ = true;
  for (int i = 0; i < kTableEntries; ++i) {
    DrawnEntry now;
    if (i < count) now = {true, in.entries[i], inCurrentFix(selection, in.entries[i].sv)};
    if (keep(table_[i], now)) parts |= 1u << (kDrawTableShift + i);
  }
  return parts;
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
