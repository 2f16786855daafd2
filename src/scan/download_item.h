#ifndef QTALLY_SCAN_DOWNLOAD_ITEM_H_
#define QTALLY_SCAN_DOWNLOAD_ITEM_H_

#include <string_view>

namespace qtally {

// The phrase of a download item, byte for byte.
inline constexpr std::string_view kDownloadPhrase = "Downloaded file:";

// True when `item` contains kDownloadPhrase (case-sensitive, anywhere).
bool isDownloadItem(std::string_view item);

}  // namespace qtally

#endif  // QTALLY_SCAN_DOWNLOAD_ITEM_H_
