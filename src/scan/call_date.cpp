#include "scan/call_date.h"

namespace qtally {

std::string todayKeyFor(CivilDate date) {
  // MM-DD-YYYY: month, day and the last two digits of the year.
  const std::string text = dateText(date);
  std::string key;
  key.reserve(8);
  key.append(text, 0, 2);
  key += '/';
  key.append(text, 3, 2);
  key += '/';
  key.append(text, 8, 2);
  return key;
}

bool applyConnectionMarkers(std::string_view item, std::string& callDate) {
  bool any = false;
  for (const ConnectionMarker& marker : kConnectionMarkers) {
    if (item.find(marker.text) == std::string_view::npos) continue;
    callDate = callDateViewIn(item, marker.tailWidth);
    any = true;
  }
  return any;
}

bool isConnectionItem(std::string_view item) {
  for (const ConnectionMarker& marker : kConnectionMarkers) {
    if (item.find(marker.text) != std::string_view::npos) return true;
  }
  return false;
}

bool isTodays(std::string_view callDate, std::string_view todayKey) {
  // A partial date counts as well as a whole one: " 2/16/95" gives 2/16/95,
  // which lies inside 02/16/95 (and 12/16/95). Both are a few bytes long and
  // the test is made for every download: compared in place.
  if (callDate.size() > todayKey.size()) return false;
  for (std::size_t at = 0; at + callDate.size() <= todayKey.size(); ++at) {
    std::size_t i = 0;
    while (i < callDate.size() && callDate[i] == todayKey[at + i]) ++i;
    if (i == callDate.size()) return true;
  }
  return false;
}

}  // namespace qtally
