#ifndef QTALLY_SCAN_LOG_SCANNER_H_
#define QTALLY_SCAN_LOG_SCANNER_H_

#include <functional>
#include <string>
#include <string_view>

#include "records/number_text.h"
#include "scan/file_name_extractor.h"

namespace qtally {

class FileTable;

// Reads the callers log once, item by item, front to back, and finds today's
// downloads: each raises todayCount (shown through `onTodayCount`) and its
// file name, when one is found, is appended to the download list file1.dat.
// A download of another date sets todayCount back to 0.
class LogScanner {
 public:
  LogScanner(FileTable& files, std::function<void(Count)> onTodayCount);

  // Scans the log at `path`; `todayKey` is today as MM/DD/YY.
  void scan(const std::string& path, std::string_view todayKey);

  Count todayCount() const { return todayCount_; }
  const std::string& callDate() const { return callDate_; }

 private:
  void handleDownload(std::string_view item, std::string_view todayKey);

  FileTable& files_;
  std::function<void(Count)> onTodayCount_;
  FileNameExtractor extractor_;
  std::string callDate_;
  Count todayCount_ = 0;
};

}  // namespace qtally

#endif  // QTALLY_SCAN_LOG_SCANNER_H_
