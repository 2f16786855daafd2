#ifndef QTALLY_SCAN_SCAN_PHRASES_H_
#define QTALLY_SCAN_SCAN_PHRASES_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "scan/call_date.h"
#include "scan/download_item.h"

namespace qtally {

// What the scan of the log looks for: the connection markers in their
// table's order, then the download phrase; and their bits in what an item
// holds.
inline constexpr std::size_t kMarkerCount = kConnectionMarkers.size();
inline constexpr std::array<std::string_view, kMarkerCount + 1> kScanPhrases = [] {
  std::array<std::string_view, kMarkerCount + 1> phrases{};
  for (std::size_t i = 0; i < kMarkerCount; ++i) phrases[i] = kConnectionMarkers[i].text;
  phrases[kMarkerCount] = kDownloadPhrase;
  return phrases;
}();
inline constexpr std::uint32_t kMarkerBits = (std::uint32_t{1} << kMarkerCount) - 1;
inline constexpr std::uint32_t kDownloadBit = std::uint32_t{1} << kMarkerCount;

// Of the markers an item holds (their bits, not none), the last in table
// order: the one whose tail gives the date.
inline std::size_t lastMarker(std::uint32_t markers) {
  return 31 - static_cast<std::size_t>(std::countl_zero(markers));
}

// Byte for byte, for call dates: mostly a whole one, compared at once.
inline bool sameDate(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.size() == kCallDateLength) {
    std::uint64_t x;
    std::uint64_t y;
    static_assert(sizeof x == kCallDateLength);
    std::memcpy(&x, a.data(), sizeof x);
    std::memcpy(&y, b.data(), sizeof y);
    return x == y;
  }
  return a == b;
}

}  // namespace qtally

#endif  // QTALLY_SCAN_SCAN_PHRASES_H_
