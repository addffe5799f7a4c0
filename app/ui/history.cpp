#include "app/ui/history.h"

#include <algorithm>
#include <map>

namespace tv {

namespace {
std::map<int, std::vector<std::string>>& lists() {
  static std::map<int, std::vector<std::string>> all;
  return all;
}
}  // namespace

void historyAdd(int id, const std::string& text) {
  if (text.find_first_not_of(' ') == std::string::npos) return;
  auto& list = lists()[id];
  // Erasing before inserting moves a repeated text to the front instead of storing it twice.
  list.erase(std::remove(list.begin(), list.end(), text), list.end());
  list.insert(list.begin(), text);
  if (list.size() > kHistoryMaxEntries) list.resize(kHistoryMaxEntries);
}

// An unknown number gets an empty list here, so the reference has something to refer to.
const std::vector<std::string>& historyList(int id) { return lists()[id]; }

void historyClearAll() { lists().clear(); }

}  // namespace tv
