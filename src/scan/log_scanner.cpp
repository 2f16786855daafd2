#include "scan/log_scanner.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "records/file_system.h"
#include "records/file_table.h"
#include "records/record_reader.h"
#include "records/record_writer.h"
#include "records/work_files.h"
#include "scan/call_date.h"

namespace qtally {
namespace {

// What the scan looks for: the connection markers in their table's order,
// then the download phrase.
constexpr std::size_t kMarkerCount = kConnectionMarkers.size();
constexpr std::array<std::string_view, kMarkerCount + 1> kScanPhrases = [] {
  std::array<std::string_view, kMarkerCount + 1> phrases{};
  for (std::size_t i = 0; i < kMarkerCount; ++i) phrases[i] = kConnectionMarkers[i].text;
  phrases[kMarkerCount] = kDownloadPhrase;
  return phrases;
}();
constexpr std::uint32_t kMarkerBits = (std::uint32_t{1} << kMarkerCount) - 1;
constexpr std::uint32_t kDownloadBit = std::uint32_t{1} << kMarkerCount;

// Each name is written out before the scan goes on, as when the list was
// opened and closed per name: a full disk ends the run at the same download.
constexpr std::size_t kWriteThrough = 1;

// Byte for byte, for call dates: mostly a whole one, compared at once.
bool sameDate(std::string_view a, std::string_view b) {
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

}  // namespace

// Appends names to file1.dat, one quoted record each. A list that did not
// exist before its first name is opened then and stays open until close();
// an existing one is opened, appended to and closed per name, since where
// appending starts depends on the file's last bytes each time.
class LogScanner::DownloadList {
 public:
  DownloadList(FileTable& files, bool keepOpen) : files_(files), keepOpen_(keepOpen) {}

  void append(std::string_view name) {
    if (!writer_) {
      if (!keepOpen_ || files_.fileSystem().kind(kDownloadList) != FileKind::kMissing) {
        RecordWriter list(files_, kDownloadList, WriteMode::kAppend);
        list.writeRecord({name});
        list.close();
        return;
      }
      writer_.emplace(files_, kDownloadList, WriteMode::kAppend, kWriteThrough);
    }
    writer_->writeRecord({name});
  }

  void close() {
    if (writer_ && writer_->isOpen()) writer_->close();
    writer_.reset();
  }

 private:
  FileTable& files_;
  bool keepOpen_;
  std::optional<RecordWriter> writer_;
};

// The scan's part for each item that holds one of kScanPhrases.
class LogScanner::ItemHandler final : public ItemSink {
 public:
  ItemHandler(LogScanner& scanner, std::string_view todayKey, DownloadList& list)
      : scanner_(scanner),
        todayKey_(todayKey),
        list_(list),
        callIsTodays_(isTodays(scanner.callDate_, todayKey)) {}

  std::size_t onItems(std::span<const FoundItem> items, std::uint32_t all,
                      std::uint32_t& wanted) override {
    return takeInTurn(*this, items, all, wanted);
  }

  std::uint32_t onItem(std::string_view item, std::uint32_t found) override {
    // Every marker the item holds sets the date in turn, so the last of
    // them in table order decides.
    if (const std::uint32_t markers = found & kMarkerBits) {
      const std::size_t last = 31 - static_cast<std::size_t>(std::countl_zero(markers));
      const std::string_view date = callDateViewIn(item, kConnectionMarkers[last].tailWidth);
      // Calls of one day follow each other: mostly the date stays.
      if (!sameDate(date, scanner_.callDate_)) {
        scanner_.callDate_.assign(date);
        callIsTodays_ = isTodays(scanner_.callDate_, todayKey_);
      }
    }
    // While downloads are not looked for, `found` does not tell of one; it
    // matters only if this very item made the call today's.
    const bool download = (found & kDownloadBit) != 0 ||
                          (!downloadsWanted_ && callIsTodays_ && isDownloadItem(item));
    if (download) scanner_.handleDownload(item, todayKey_, list_);
    // A download of another date sets todayCount to 0 and does nothing else:
    // while the call is not today's and the count is 0 already, downloads
    // change nothing and need not be looked for.
    downloadsWanted_ = callIsTodays_ || scanner_.todayCount_ != 0;
    return downloadsWanted_ ? kMarkerBits | kDownloadBit : kMarkerBits;
  }

 private:
  LogScanner& scanner_;
  std::string_view todayKey_;
  DownloadList& list_;
  bool callIsTodays_;  // isTodays(callDate, todayKey)
  bool downloadsWanted_ = true;  // the scan begins wanting every phrase
};

LogScanner::LogScanner(FileTable& files, std::function<void(Count)> onTodayCount,
                       std::size_t logBufferSize)
    : files_(files), onTodayCount_(std::move(onTodayCount)), logBufferSize_(logBufferSize) {}

void LogScanner::scan(const std::string& path, std::string_view todayKey) {
  RecordReader log(files_, path, logBufferSize_);
  DownloadList list(files_, true);
  ItemHandler handler(*this, todayKey, list);
  log.scanItems(kScanPhrases, handler);
  list.close();
  log.close();
}

void LogScanner::scanItemByItem(const std::string& path, std::string_view todayKey) {
  RecordReader log(files_, path, logBufferSize_);
  DownloadList list(files_, false);
  std::string item;
  while (!log.atEnd()) {
    // Spaces after the last line end hold no item: the log ends there.
    if (!log.readItemUnlessBlank(item)) break;
    applyConnectionMarkers(item, callDate_);
    if (isDownloadItem(item)) handleDownload(item, todayKey, list);
  }
  log.close();
}

void LogScanner::handleDownload(std::string_view item, std::string_view todayKey,
                                DownloadList& list) {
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
  list.append(*name);
}

}  // namespace qtally
