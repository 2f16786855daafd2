#ifndef QTALLY_TESTS_SUPPORT_REFERENCE_SCAN_H_
#define QTALLY_TESTS_SUPPORT_REFERENCE_SCAN_H_

#include <string>
#include <string_view>
#include <vector>

#include "records/number_text.h"

namespace qtally {

// What a scan of a callers log comes to, worked out the plain way: one byte
// at a time, straight from the item-read rules, the marker and download
// phrases and the name window, with nothing shared with the program's own
// reader, scanner or extractor. The program's scan must come to the same.
struct ReferenceScan {
  // Every item read, in order, up to the end of the log or the failure.
  std::vector<std::string> items;
  Count todayCount = 0;
  std::string callDate;
  // The value of todayCount each time the count line is drawn.
  std::vector<Count> shown;
  // The bytes of file1.dat at the end, and whether the scan created it.
  std::string downloadList;
  bool downloadListExists = false;
  // The scan ended at an item too long for a text; `items` holds the ones
  // before it, the other fields what they held then.
  bool failed = false;
};

// Scans `logBytes` as the callers log with today as `todayKey` (MM/DD/YY),
// starting without a download list.
ReferenceScan referenceScan(std::string_view logBytes, std::string_view todayKey);

}  // namespace qtally

#endif  // QTALLY_TESTS_SUPPORT_REFERENCE_SCAN_H_
