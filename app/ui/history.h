// Input-line history lists: what was entered in an input line, kept per
// list number for the run, newest first.
#pragma once

#include <string>
#include <vector>

namespace tv {

inline constexpr int kHistoryOpenFile = 100;
inline constexpr int kHistoryChangeDir = 1005;
inline constexpr std::size_t kHistoryMaxEntries = 20;

// Adds `text` to list `id` as its newest entry (an equal older entry is
// removed; blank texts are not kept; the oldest entries drop out beyond
// kHistoryMaxEntries).
void historyAdd(int id, const std::string& text);
// The entries of list `id`, newest first.
const std::vector<std::string>& historyList(int id);
// Empties every list (tests).
void historyClearAll();

}  // namespace tv
