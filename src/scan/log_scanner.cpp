#include "scan/log_scanner.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

#include "base/bytes.h"
#include "base/cores.h"
#include "base/failure.h"
#include "files/file_table.h"
#include "itemscan/item_scanner.h"
#include "records/record_reader.h"
#include "scan/call_date.h"
#include "scan/chunk_scan.h"
#include "scan/download_item.h"
#include "scan/download_list.h"
#include "scan/scan_phrases.h"

namespace qtally {
namespace {

// More threads than this gain nothing on any board's log.
constexpr std::size_t kMostThreads = 64;

}  // namespace

// The scan's part for each item that holds one of kScanPhrases.
class LogScanner::ItemHandler final : public ItemSink {
 public:
  ItemHandler(LogScanner& scanner, std::string_view todayKey, DownloadList& list,
              const RecordReader& log)
      : scanner_(scanner),
        todayKey_(todayKey),
        list_(list),
        log_(log),
        callIsTodays_(isTodays(scanner.callDate_, todayKey)) {
    holdDate();
    settleWants();
  }

  std::size_t onItems(std::span<const FoundItem> items, std::uint32_t all,
                      std::uint32_t& wanted) override {
    // Mostly the items are connections of the call date held: onItem would
    // change nothing for them, and they are passed over at once while no
    // observer is told of them and the phrases wanted are those it answers.
    std::size_t i = 0;
    if (scanner_.observer_ == nullptr && dateWhole_ && (wants_ & all) == wanted) {
      for (; i < items.size(); ++i) {
        const std::uint32_t found = items[i].found;
        if (found == 0 || (found & ~kMarkerBits) != 0) break;
        const std::string_view item = items[i].item;
        const std::size_t tail = kConnectionMarkers[lastMarker(found)].tailWidth;
        if (item.size() < tail || !startsWithDate(item.data() + item.size() - tail)) break;
      }
      if (i == items.size()) return i;
    }
    return i + takeInTurn(*this, items.subspan(i), all, wanted);
  }

  void beforeRead() override { list_.settle(); }

  std::uint32_t onItem(std::string_view item, std::uint32_t found) override {
    bool changed = false;
    // Every marker the item holds sets the date in turn, so the last of
    // them in table order decides.
    if (const std::uint32_t markers = found & kMarkerBits) {
      const std::size_t last = lastMarker(markers);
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
      scanner_.notes_.connections = true;
      if (scanner_.observer_ != nullptr) {
        scanner_.observer_->onConnection(item, log_.offsetOf(item), last, scanner_.callDate_);
      }
    }
    // While downloads are not looked for, `found` does not tell of one; it
    // matters only if this very item made the call today's.
    const bool download =
        (found & kDownloadBit) != 0 || (!downloadsWanted_ && callIsTodays_ && isDownloadItem(item));
    if (download) {
      scanner_.handleDownload(item, callIsTodays_, list_, &log_);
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
  const RecordReader& log_;
  bool callIsTodays_;  // isTodays(callDate, todayKey)
  bool downloadsWanted_ = true;
  std::uint32_t wants_ = kMarkerBits | kDownloadBit;  // the phrases to look for
  bool dateWhole_ = false;                            // callDate is held in dateWord_
  std::uint64_t dateWord_ = 0;
};

ScanSplit ScanSplit::forThisMachine() {
  ScanSplit split;
  split.threads = usableCores();
  if (const char* text = std::getenv("QTALLY_THREADS"); text != nullptr) {
    const std::string_view number(text);
    std::size_t threads = 0;
    const auto [end, error] =
        std::from_chars(number.data(), number.data() + number.size(), threads);
    if (error == std::errc() && end == number.data() + number.size() && threads >= 1) {
      split.threads = std::min<std::size_t>(threads, kMostThreads);
    }
  }
  return split;
}

LogScanner::LogScanner(FileTable& files, std::function<void(Count)> onTodayCount,
                       std::size_t logBufferSize, ScanSplit split)
    : files_(files),
      onTodayCount_(std::move(onTodayCount)),
      logBufferSize_(logBufferSize),
      split_(split) {}

bool LogScanner::takeInStretches(RecordReader& log, std::uint64_t& size) {
  if (observer_ != nullptr || split_.threads < 2) return false;
  // A log that fits in its first buffer is not asked its size, unless the
  // stretches are smaller than a buffer.
  if (split_.threshold >= log.capacity() && (log.atEnd() || log.limit() < log.capacity())) {
    return false;
  }
  if (log.file().size(&size) != 0) return false;
  return size >= split_.threshold && size > split_.chunkSize;
}

void LogScanner::scanInStretches(RecordReader& log, std::uint64_t size, std::string_view todayKey,
                                 DownloadList& list) {
  const SharedLog shared{files_, log.path(), files_.describe(log.path()), log.file(),
                         logBufferSize_};
  ChunkPipeline stretches(shared, size, split_.threads, split_.chunkSize, split_.heldPerThread,
                          todayKey);
  bool callIsTodays = isTodays(callDate_, todayKey);
  std::uint64_t at = 0;  // where the next item begins
  // Where the read of the log was that the downloads were last settled
  // before: a read is met by the stretch that makes it first, and may be
  // met again by the one after it.
  std::uint64_t settledBefore = 0;
  bool settled = false;
  for (std::size_t k = 0; k < stretches.count(); ++k) {
    ChunkScan& chunk = stretches.take(k);
    if (chunk.start != at || chunk.givenUp) {
      // The stretch before did not end where this one took its first item
      // to begin (a quoted item, say, ran on past it), or the scan of this
      // one gave up on an item that runs on far: scanned again from where
      // the stretch before ended.
      if (at >= chunk.stop) {
        stretches.release(k);
        continue;
      }
      stretches.rescan(chunk, at);
    }
    for (const ChunkEvent& event : chunk.events) {
      switch (event.kind) {
        case ChunkEvent::Kind::kDate:
          // A stretch tells the first connection it meets as a date.
          notes_.connections = true;
          if (const std::string_view date = chunk.textOf(event); !sameDate(date, callDate_)) {
            callDate_.assign(date);
            callIsTodays = isTodays(callDate_, todayKey);
          }
          break;
        case ChunkEvent::Kind::kDownload:
        case ChunkEvent::Kind::kUnnamed:
          if (!callIsTodays) {
            todayCount_ = 0;
            break;
          }
          todayCount_ += 1;
          if (event.kind == ChunkEvent::Kind::kUnnamed) {
            noteLongName(chunk.textOf(event));
            list.add(todayCount_, std::string_view());
          } else {
            list.add(todayCount_, chunk.textOf(event));
          }
          break;
        case ChunkEvent::Kind::kReset:
          handleDownload({}, false, list, nullptr);
          break;
        case ChunkEvent::Kind::kRead:
          if (!settled || event.readAt > settledBefore) list.settle();
          settled = true;
          settledBefore = event.readAt;
          break;
      }
    }
    if (chunk.failure) std::rethrow_exception(chunk.failure);
    notes_.strayLineFeeds += chunk.strayLineFeeds;
    if (chunk.dataEnded) {
      noteEndAt(shared, chunk.ctrlZAt, size);
      return;
    }
    at = chunk.end;
    stretches.release(k);
  }
  noteEndAt(shared, RecordReader::kNoOffset, size);
}

void LogScanner::noteEndAt(const SharedLog& log, std::uint64_t ctrlZ, std::uint64_t size) {
  notes_.ctrlZOffset = ctrlZ;
  if (ctrlZ == RecordReader::kNoOffset || ctrlZ >= size) {
    notes_.dataBytes = size;
    return;
  }
  notes_.dataBytes = ctrlZ;
  notes_.bytesAfterCtrlZ = size - ctrlZ - 1;
  // Only what follows the Ctrl-Z up to the first byte that is no padding.
  char bytes[64 * 1024];
  for (std::uint64_t at = ctrlZ + 1; at < size;) {
    const IoResult r = log.file.readAt(at, bytes, sizeof bytes);
    if (r.error) failWithError("cannot read " + log.description, r.error);
    if (r.bytes == 0) return;
    for (std::size_t i = 0; i < r.bytes; ++i) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b != kCtrlZ && b != kCr && b != kLf) {
        notes_.dataAfterCtrlZ = true;
        return;
      }
    }
    at += r.bytes;
  }
}

void LogScanner::scan(const std::string& path, std::string_view todayKey) {
  RecordReader log(files_, path, logBufferSize_);
  DownloadList list(files_, onTodayCount_, true, &onTodayCounts_);
  std::uint64_t size = 0;
  if (takeInStretches(log, size)) {
    try {
      scanInStretches(log, size, todayKey, list);
    } catch (const Failure&) {
      list.settle();
      throw;
    }
    list.close();
    log.close();
    return;
  }
  ItemHandler handler(*this, todayKey, list, log);
  try {
    ItemScanner(log, kScanPhrases).scan(handler);
  } catch (const Failure&) {
    // A failure that is no read (an item too long, say) comes after the
    // downloads held: they are settled first, and a failure in that comes
    // first, as it would have.
    list.settle();
    tellEnd(log, true);
    throw;
  }
  list.close();
  noteEnd(log);
  log.close();
  tellEnd(log, false);
}

void LogScanner::noteEnd(RecordReader& log) {
  notes_.strayLineFeeds = log.strayLineFeeds();
  notes_.ctrlZOffset = log.ctrlZOffset();
  if (notes_.ctrlZOffset == RecordReader::kNoOffset) {
    notes_.dataBytes = log.bytesRead();
    return;
  }
  notes_.dataBytes = notes_.ctrlZOffset;
  const RecordReader::AfterCtrlZ after = log.readAfterCtrlZ();
  notes_.bytesAfterCtrlZ = after.bytes;
  notes_.dataAfterCtrlZ = after.data;
}

void LogScanner::noteUnnamed(std::string_view item) {
  noteLongName(FileNameExtractor::nameAfterPhrase(item));
}

void LogScanner::noteLongName(std::string_view name) {
  if (name.size() < FileNameExtractor::kLongNameBytes) return;
  if (notes_.longNames++ == 0) notes_.firstLongName.assign(name);
}

void LogScanner::tellEnd(const RecordReader& log, bool failed) {
  if (observer_ == nullptr) return;
  ScanEnd end;
  if (failed) {
    // A failed read of the log is no end of the scan's own.
    if (log.tooLongItemOffset() == RecordReader::kNoOffset) return;
    end = {ScanEnd::Kind::kItemTooLong, log.tooLongItemOffset()};
  } else if (log.openQuoteOffset() != RecordReader::kNoOffset) {
    // (Also when a Ctrl-Z ended that item: the quote took the rest.)
    end = {ScanEnd::Kind::kOpenQuote, log.openQuoteOffset()};
    if (log.ctrlZOffset() != RecordReader::kNoOffset) {
      end.atCtrlZ = true;
      end.ctrlZOffset = log.ctrlZOffset();
    }
  } else if (log.ctrlZOffset() != RecordReader::kNoOffset) {
    end = {ScanEnd::Kind::kCtrlZ, log.ctrlZOffset()};
  }
  observer_->onEnd(end);
}

void LogScanner::scanItemByItem(const std::string& path, std::string_view todayKey) {
  RecordReader log(files_, path, logBufferSize_);
  DownloadList list(files_, onTodayCount_, false);
  std::string item;
  while (!log.atEnd()) {
    // Spaces after the last line end hold no item: the log ends there.
    if (!log.readItemUnlessBlank(item)) break;
    if (applyConnectionMarkers(item, callDate_)) notes_.connections = true;
    if (isDownloadItem(item)) handleDownload(item, isTodays(callDate_, todayKey), list, nullptr);
  }
  noteEnd(log);
  log.close();
}

void LogScanner::handleDownload(std::string_view item, bool callIsTodays, DownloadList& list,
                                const RecordReader* log) {
  ScanObserver* const observer = log != nullptr ? observer_ : nullptr;
  if (!callIsTodays) {
    // The log runs in date order, so a download of another date means the
    // downloads counted so far were not today's.
    if (observer != nullptr && todayCount_ != 0) {
      observer->onCountReset(item, log->offsetOf(item), todayCount_);
    }
    todayCount_ = 0;
    return;
  }
  todayCount_ += 1;
  const std::optional<std::string> name = extractor_.extract(item);
  if (!name) noteUnnamed(item);
  if (observer != nullptr) observer->onTodaysDownload(item, log->offsetOf(item), todayCount_, name);
  list.add(todayCount_, name);
}

}  // namespace qtally
