#include "scan/log_scanner.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "files/file_system.h"
#include "files/file_table.h"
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

// What the list is written through: each write goes out at once.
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

// Takes the downloads of the day: shows each one's count and appends its
// name, when it has one, to file1.dat as a quoted record.
//
// The plain way does both as each download comes, and opens, appends to and
// closes the list for every name, since where appending starts depends on
// the file's last bytes each time. Holding back, the list takes the
// downloads in order and settles them all at once before the next read of
// the log, and at the end of the scan: a list that did not exist before its
// first name is opened then and stays open, and the names held go out in one
// write. So what is held never outgrows one buffer of the log, and every end
// of a run is the same either way, a failed one included: each name reaches
// the file before the read of the log after it, and when a write of the list
// fails, the counts shown are those up to the download whose name it failed
// on, as the plain way would have left them.
class LogScanner::DownloadList {
 public:
  DownloadList(FileTable& files, const std::function<void(Count)>& show, bool holdBack)
      : files_(files), show_(show), holdBack_(holdBack) {}

  void add(Count count, const std::optional<std::string>& name) {
    if (!holdBack_) {
      showCount(count);
      if (name) {
        std::string record;
        appendRecord(record, {*name});
        appendAlone(record);
      }
      return;
    }
    const std::size_t begin = records_.size();
    if (name) appendRecord(records_, {*name});
    held_.push_back(Held{count, begin, records_.size()});
  }

  // Shows the counts held back and writes out their names.
  void settle() {
    if (held_.empty()) return;
    std::size_t shown = 0;
    const auto showUpTo = [&](std::size_t last) {
      for (; shown <= last && shown < held_.size(); ++shown) showCount(held_[shown].count);
    };
    struct Clear {
      DownloadList& list;
      ~Clear() {
        list.held_.clear();
        list.records_.clear();
      }
    } clear{*this};
    std::size_t first = 0;  // the first with a name
    while (first < held_.size() && !held_[first].named()) ++first;
    if (first == held_.size()) return showUpTo(held_.size());
    if (!writer_ && files_.fileSystem().kind(kDownloadList) != FileKind::kMissing) {
      // The list is there already: appended to name by name.
      for (std::size_t i = 0; i < held_.size(); ++i) {
        showUpTo(i);
        if (held_[i].named()) {
          appendAlone(
              std::string_view(records_).substr(held_[i].begin, held_[i].end - held_[i].begin));
        }
      }
      return;
    }
    // The plain way would open the list, or write the first name, once that
    // download's count is shown.
    showUpTo(first);
    if (!writer_) writer_.emplace(files_, kDownloadList, WriteMode::kAppend, kWriteThrough);
    const std::uint64_t before = writer_->bytesWritten();
    try {
      writer_->writeBytes(records_);
    } catch (const Failure&) {
      // It failed on the first name whose record did not reach the file.
      const std::uint64_t done = writer_->bytesWritten() - before;
      std::size_t failed = first;
      while (failed < held_.size() && (!held_[failed].named() || held_[failed].end <= done)) {
        ++failed;
      }
      showUpTo(failed);
      throw;
    }
    showUpTo(held_.size());
  }

  void close() {
    settle();
    if (writer_ && writer_->isOpen()) writer_->close();
    writer_.reset();
  }

 private:
  struct Held {
    Count count;
    std::size_t begin;  // its record in records_, empty when it has no name
    std::size_t end;
    bool named() const { return end != begin; }
  };

  void showCount(Count count) {
    if (show_) show_(count);
  }

  // Opens the list, appends one name's record and closes it again.
  void appendAlone(std::string_view record) {
    RecordWriter list(files_, kDownloadList, WriteMode::kAppend);
    list.writeBytes(record);
    list.close();
  }

  FileTable& files_;
  const std::function<void(Count)>& show_;
  bool holdBack_;
  std::string records_;     // the records of the names held back
  std::vector<Held> held_;  // the downloads held back, in order
  std::optional<RecordWriter> writer_;
};

// The scan's part for each item that holds one of kScanPhrases.
class LogScanner::ItemHandler final : public ItemSink {
 public:
  ItemHandler(LogScanner& scanner, std::string_view todayKey, DownloadList& list)
      : scanner_(scanner),
        todayKey_(todayKey),
        list_(list),
        callIsTodays_(isTodays(scanner.callDate_, todayKey)) {
    holdDate();
    settleWants();
  }

  std::size_t onItems(std::span<const FoundItem> items, std::uint32_t all,
                      std::uint32_t& wanted) override {
    return takeInTurn(*this, items, all, wanted);
  }

  void beforeRead() override { list_.settle(); }

  std::uint32_t onItem(std::string_view item, std::uint32_t found) override {
    bool changed = false;
    // Every marker the item holds sets the date in turn, so the last of
    // them in table order decides.
    if (const std::uint32_t markers = found & kMarkerBits) {
      const std::size_t last = 31 - static_cast<std::size_t>(std::countl_zero(markers));
      const std::size_t tail = kConnectionMarkers[last].tailWidth;
      // Calls of one day follow each other: mostly the tail begins with the
      // date held, whole, and it stays.
      if (!dateWhole_ || item.size() < tail || !startsWithDate(item.data() + item.size() - tail)) {
        const std::string_view date = callDateViewIn(item, tail);
        if (!sameDate(date, scanner_.callDate_)) {
          scanner_.callDate_.assign(date);
          holdDate();
          callIsTodays_ = isTodays(scanner_.callDate_, todayKey_);
          changed = true;
        }
      }
    }
    // While downloads are not looked for, `found` does not tell of one; it
    // matters only if this very item made the call today's.
    const bool download =
        (found & kDownloadBit) != 0 || (!downloadsWanted_ && callIsTodays_ && isDownloadItem(item));
    if (download) {
      scanner_.handleDownload(item, todayKey_, list_);
      changed = true;
    }
    if (changed) settleWants();
    return wants_;
  }

 private:
  // A download of another date sets todayCount to 0 and does nothing else:
  // while the call is not today's and the count is 0 already, downloads
  // change nothing and need not be looked for. Only a new date or a
  // download can change that.
  void settleWants() {
    downloadsWanted_ = callIsTodays_ || scanner_.todayCount_ != 0;
    wants_ = downloadsWanted_ ? kMarkerBits | kDownloadBit : kMarkerBits;
  }

  // A call date of kCallDateLength bytes, which begins with no space (as
  // every one taken from an item), is held as one word: a tail whose first
  // bytes are that word gives that date.
  void holdDate() {
    const std::string& date = scanner_.callDate_;
    dateWhole_ = date.size() == kCallDateLength && date.front() != ' ';
    if (dateWhole_) std::memcpy(&dateWord_, date.data(), sizeof dateWord_);
  }
  bool startsWithDate(const char* tail) const {
    std::uint64_t word;
    std::memcpy(&word, tail, sizeof word);
    return word == dateWord_;
  }

  LogScanner& scanner_;
  std::string_view todayKey_;
  DownloadList& list_;
  bool callIsTodays_;  // isTodays(callDate, todayKey)
  bool downloadsWanted_ = true;
  std::uint32_t wants_ = kMarkerBits | kDownloadBit;  // the phrases to look for
  bool dateWhole_ = false;                            // callDate is held in dateWord_
  std::uint64_t dateWord_ = 0;
};

LogScanner::LogScanner(FileTable& files, std::function<void(Count)> onTodayCount,
                       std::size_t logBufferSize)
    : files_(files), onTodayCount_(std::move(onTodayCount)), logBufferSize_(logBufferSize) {}

void LogScanner::scan(const std::string& path, std::string_view todayKey) {
  RecordReader log(files_, path, logBufferSize_);
  DownloadList list(files_, onTodayCount_, true);
  ItemHandler handler(*this, todayKey, list);
  try {
    log.scanItems(kScanPhrases, handler);
  } catch (const Failure&) {
    // A failure that is no read (an item too long, say) comes after the
    // downloads held: they are settled first, and a failure in that comes
    // first, as it would have.
    list.settle();
    throw;
  }
  list.close();
  log.close();
}

void LogScanner::scanItemByItem(const std::string& path, std::string_view todayKey) {
  RecordReader log(files_, path, logBufferSize_);
  DownloadList list(files_, onTodayCount_, false);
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
  list.add(todayCount_, extractor_.extract(item));
}

}  // namespace qtally
