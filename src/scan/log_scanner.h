#ifndef QTALLY_SCAN_LOG_SCANNER_H_
#define QTALLY_SCAN_LOG_SCANNER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "records/number_text.h"
#include "scan/file_name_extractor.h"
#include "scan/scan_observer.h"

namespace qtally {

class DownloadList;
class FileTable;
class RecordReader;
struct SharedLog;

// The log is read 128 KiB at a time: a log that has grown for years is read
// with half the calls that the usual buffer takes, and the buffer and its
// marks still fit in the second-level cache.
inline constexpr std::size_t kLogBufferSize = 128 * 1024;

// How the scan of a large log is shared out among threads (chunk_scan.h):
// a log of `threshold` bytes or more, and more than one stretch, is cut into
// stretches of `chunkSize` bytes scanned on `threads` threads. One thread
// scans the log as one. What the stretches scanned ahead of the one taken
// hold is kept near `heldPerThread` bytes per thread.
struct ScanSplit {
  std::size_t threads = 1;
  std::uint64_t threshold = 8 * 1024 * 1024;
  std::uint64_t chunkSize = 2 * 1024 * 1024;
  std::size_t heldPerThread = 512 * 1024;

  // For this machine: as many threads as the process may use cores, or as
  // the environment variable QTALLY_THREADS says (a number from 1 up).
  static ScanSplit forThisMachine();
};

// Reads the callers log once, item by item, front to back, and finds today's
// downloads: each raises todayCount (shown through `onTodayCount`) and its
// file name, when one is found, is appended to the download list file1.dat.
// A download of another date sets todayCount back to 0.
class LogScanner {
 public:
  // The log is read through a buffer of `logBufferSize` bytes.
  LogScanner(FileTable& files, std::function<void(Count)> onTodayCount,
             std::size_t logBufferSize = kLogBufferSize, ScanSplit split = {});

  // Scans the log at `path`; `todayKey` is today as MM/DD/YY. Only the items
  // that hold a connection marker or the download phrase are built
  // (ItemScanner), and download items are not looked for while
  // they would change nothing (a call of another day, todayCount 0). A new
  // download list is opened at the first name and kept open to the end of
  // the scan; the downloads met in one buffer of the log are shown and their
  // names written, in one write, before the log is read on. A large log is
  // scanned in stretches on several threads (ScanSplit), to the same end:
  // what they met is taken here, on this thread, in the log's order.
  void scan(const std::string& path, std::string_view todayKey);

  // The same scan the plain way: every item read and tested in turn, the
  // download list opened, appended to and closed for each name. scan leaves
  // the same counts, dates, screen and files.
  void scanItemByItem(const std::string& path, std::string_view todayKey);

  // From now on scan shows the downloads' counts that rise one by one
  // (first, first + 1, ..., last) with one call of `show` for each such
  // run, in place of an onTodayCount call each; for a screen that need not
  // draw every count. Not for scanItemByItem.
  void showCountsInRuns(std::function<void(Count first, Count last)> show) {
    onTodayCounts_ = std::move(show);
  }

  // Tells `observer` (when not null) what scan meets from now on: each
  // connection item, each of today's downloads, each reset of the count and
  // the end. It must outlive the scans. Without one the scan makes no call
  // for it. scanItemByItem tells it nothing.
  void observe(ScanObserver* observer) { observer_ = observer; }

  Count todayCount() const { return todayCount_; }
  const std::string& callDate() const { return callDate_; }
  // What the scans met that their counts do not show (both ways alike).
  const ScanNotes& notes() const { return notes_; }

 private:
  class ItemHandler;

  // `callIsTodays`: isTodays(callDate, todayKey) as it stands. `log`, when
  // not null, tells the observer where the item stands.
  void handleDownload(std::string_view item, bool callIsTodays, DownloadList& list,
                      const RecordReader* log);
  // Tells the observer how the scan of `log` ended; `failed` when it threw.
  void tellEnd(const RecordReader& log, bool failed);
  // A download of today that gave no name.
  void noteUnnamed(std::string_view item);
  // The same, given the name after the download phrase.
  void noteLongName(std::string_view name);
  // What `log`, read to its end, tells of the log.
  void noteEnd(RecordReader& log);
  // The same, for the scan in stretches of `log` of `size` bytes, whose data
  // ended at the Ctrl-Z at `ctrlZ` (or at its end: RecordReader::kNoOffset).
  void noteEndAt(const SharedLog& log, std::uint64_t ctrlZ, std::uint64_t size);
  // Whether `log` is to be scanned in stretches, and its size then.
  bool takeInStretches(RecordReader& log, std::uint64_t& size);
  // The scan in stretches of `log`, of `size` bytes.
  void scanInStretches(RecordReader& log, std::uint64_t size, std::string_view todayKey,
                       DownloadList& list);

  FileTable& files_;
  std::function<void(Count)> onTodayCount_;
  std::function<void(Count, Count)> onTodayCounts_;
  std::size_t logBufferSize_;
  ScanSplit split_;
  FileNameExtractor extractor_;
  std::string callDate_;
  Count todayCount_ = 0;
  ScanObserver* observer_ = nullptr;
  ScanNotes notes_;
};

}  // namespace qtally

#endif  // QTALLY_SCAN_LOG_SCANNER_H_
