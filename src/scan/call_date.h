#ifndef QTALLY_SCAN_CALL_DATE_H_
#define QTALLY_SCAN_CALL_DATE_H_

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/civil_date.h"

namespace qtally {

// A speed phrase that marks a caller's connection item, and how many bytes
// from the item's end the date of the call begins.
struct ConnectionMarker {
  std::string_view text;
  std::size_t tailWidth;
};

// Tested in this order; an item that holds several takes its date from the
// last of them, so a five-digit speed decides over the four-digit marker
// that it contains ("at 12000" holds "at 1200").
inline constexpr std::array<ConnectionMarker, 14> kConnectionMarkers = {{
    {"at 1200", 39},
    {"at 2400", 39},
    {"at 4800", 39},
    {"at 9600", 39},
    {"at 12000", 40},
    {"at 14400", 40},
    {"at 16800", 40},
    {"at 19200", 40},
    {"at 21600", 40},
    {"at 24000", 40},
    {"at 26400", 40},
    {"at 28800", 40},
    {"at 38400", 40},
    {"at 57600", 40},
}};

// How many bytes of the tail the call date is taken from.
inline constexpr std::size_t kCallDateLength = 8;

// Today as MM/DD/YY: 16 February 1995 gives "02/16/95".
std::string todayKeyFor(CivilDate date);

// The call date that an item holding a marker of `tailWidth` gives: the
// first kCallDateLength bytes of its last tailWidth bytes (of the whole item
// when it is shorter), leading spaces removed. A view into `item`.
inline std::string_view callDateViewIn(std::string_view item, std::size_t tailWidth) {
  const std::size_t from = item.size() > tailWidth ? item.size() - tailWidth : 0;
  std::string_view date = item.substr(from, kCallDateLength);
  while (!date.empty() && date.front() == ' ') date.remove_prefix(1);
  return date;
}

// For each marker that `item` contains, in table order: `callDate` becomes
// the first kCallDateLength bytes of the item's last tailWidth bytes (of the
// whole item when it is shorter), leading spaces removed. An item without a
// marker leaves `callDate` as it was. True when the item holds a marker.
bool applyConnectionMarkers(std::string_view item, std::string& callDate);

// True when `item` contains one of kConnectionMarkers: the item of a call,
// whose tail the scan takes the call date from.
bool isConnectionItem(std::string_view item);

// True when `callDate` occurs in `todayKey`; an empty call date always does.
bool isTodays(std::string_view callDate, std::string_view todayKey);

}  // namespace qtally

#endif  // QTALLY_SCAN_CALL_DATE_H_
