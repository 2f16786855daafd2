/*
 * Tests an item for the download phrase by plain substring search.
 */
#include "scan/download_item.h"

namespace qtally {

bool isDownloadItem(std::string_view item) {
  return item.find(kDownloadPhrase) != std::string_view::npos;
}

}  // namespace qtally
