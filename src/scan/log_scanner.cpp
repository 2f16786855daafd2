#include "scan/log_scanner.h"

#include <optional>
#include <utility>

#include "records/file_table.h"
#include "records/record_reader.h"
#include "records/record_writer.h"
#include "records/work_files.h"
#include "scan/call_date.h"

namespace qtally {

LogScanner::LogScanner(FileTable& files, std::function<void(Count)> onTodayCount)
    : files_(files), onTodayCount_(std::move(onTodayCount)) {}

void LogScanner::scan(const std::string& path, std::string_view todayKey) {
  RecordReader log(files_, path);
  std::string item;
  while (!log.atEnd()) {
    // Spaces after the last line end hold no item: the log ends there.
    if (!log.readItemUnlessBlank(item)) break;
    applyConnectionMarkers(item, callDate_);
    if (isDownloadItem(item)) handleDownload(item, todayKey);
  }
  log.close();
}

void LogScanner::handleDownload(std::string_view item, std::string_view todayKey) {
  if (!isTodays(callDate_, todayKey)) {
    // The log runs in date order, so a download of another date means the
    // downloads counted so far were not today's.
    todayCount_ = 0;
    return;
  }
  todayCount_ += 1;
  if (onTodayCount_) onTodayCount_(todayCount_);
  std::optional<std::string> name = extractor_.extract(item);
  if (!name) return;
  RecordWriter list(files_, kDownloadList, WriteMode::kAppend);
  list.writeRecord({*name});
  list.close();
}

}  // namespace qtally
