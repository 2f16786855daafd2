#include "scan/call_date.h"

#include "records/text.h"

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

void applyConnectionMarkers(std::string_view item, std::string& callDate) {
  for (const ConnectionMarker& marker : kConnectionMarkers) {
    if (item.find(marker.text) == std::string_view::npos) continue;
    const std::string_view tail =
        item.size() > marker.tailWidth
            ? item.substr(item.size() - marker.tailWidth)
            : item;
    callDate = trimLeft(tail.substr(0, kCallDateLength));
  }
}

bool isDownloadItem(std::string_view item) {
  return item.find(kDownloadPhrase) != std::string_view::npos;
}

bool isTodays(std::string_view callDate, std::string_view todayKey) {
  // A partial date counts as well as a whole one: " 2/16/95" gives 2/16/95,
  // which lies inside 02/16/95 (and 12/16/95).
  return todayKey.find(callDate) != std::string_view::npos;
}

}  // namespace qtally
