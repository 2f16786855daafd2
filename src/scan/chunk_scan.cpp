// The scan of the log in stretches on several threads. Each stretch is
// scanned as the whole log would be from an item that begins there (its
// start is a guess, checked when the stretches are put together), and
// keeps what the scan of the whole acts on as events; the scan of the
// whole then goes through them in the log's order (LogScanner).

#include "scan/chunk_scan.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include "base/bytes.h"
#include "files/file_system.h"
#include "itemscan/item_scanner.h"
#include "records/record_reader.h"
#include "records/record_writer.h"
#include "scan/call_date.h"
#include "scan/file_name_extractor.h"
#include "scan/scan_phrases.h"

namespace qtally {
namespace {

// How far after the start of a stretch the start of its first item is
// looked for.
constexpr std::size_t kGuessReach = 4096;

// How many stretches per thread may be taken ahead of the one the run's
// thread takes: enough that a thread held up (by others' work on a shared
// machine, say) keeps none of the others waiting. Past the first per
// thread only while the scanned ones hold little (a log of other days):
// where they hold much (calls of today), the run's thread is the bound,
// and more of them scanned at once would only take room.
constexpr std::size_t kAheadPerThread = 4;
constexpr std::size_t kFarAheadHeldShare = 4;  // a quarter of the room

// What the scan of a stretch keeps of each item that holds a phrase: as the
// scan of the whole takes them (LogScanner), from what the stretch itself
// has met. Until the stretch has met a connection its call date is not
// known, and until it has met a download of a known date neither is
// whether the count is 0: downloads are looked for while either is not
// known, so none is missed that the scan of the whole would act on.
class ChunkSink final : public ItemSink {
 public:
  // Thrown before a read when the scan gives up.
  struct GiveUp {};

  ChunkSink(std::string_view todayKey, const RecordReader& log, ChunkScan& chunk,
            std::uint64_t giveUpAt, const std::atomic<bool>* ending)
      : todayKey_(todayKey), log_(log), chunk_(chunk), giveUpAt_(giveUpAt), ending_(ending) {}

  std::size_t onItems(std::span<const FoundItem> items, std::uint32_t all,
                      std::uint32_t& wanted) override {
    // Mostly connections of the call date held, which change nothing.
    std::size_t i = 0;
    if (dateWhole_ && (wants_ & all) == wanted) {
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

  void beforeRead() override {
    const std::uint64_t at = log_.bufferOffset();
    if (at >= giveUpAt_ || (ending_ != nullptr && ending_->load(std::memory_order_relaxed))) {
      throw GiveUp{};
    }
    chunk_.events.push_back({ChunkEvent::Kind::kRead, 0, 0, at});
  }

  std::uint32_t onItem(std::string_view item, std::uint32_t found) override {
    bool changed = false;
    if (const std::uint32_t markers = found & kMarkerBits) {
      const std::size_t tail = kConnectionMarkers[lastMarker(markers)].tailWidth;
      if (!dateWhole_ || item.size() < tail || !startsWithDate(item.data() + item.size() - tail)) {
        const std::string_view date = callDateViewIn(item, tail);
        if (!dateKnown_ || !sameDate(date, date_)) {
          date_.assign(date);
          dateKnown_ = true;
          dateWhole_ = date_.size() == kCallDateLength && date_.front() != ' ';
          if (dateWhole_) std::memcpy(&dateWord_, date_.data(), sizeof dateWord_);
          callIsTodays_ = isTodays(date_, todayKey_);
          add(ChunkEvent::Kind::kDate, date);
          changed = true;
        }
      }
    }
    const bool download =
        (found & kDownloadBit) != 0 || (!downloadsWanted_ && callIsTodays_ && isDownloadItem(item));
    if (download) {
      if (dateKnown_ && !callIsTodays_) {
        // The count goes to 0; once it is, another such download changes
        // nothing.
        if (!countZero_) add(ChunkEvent::Kind::kReset, {});
        countZero_ = true;
      } else {
        addDownload(item);
        countZero_ = false;
      }
      changed = true;
    }
    if (changed) {
      downloadsWanted_ = !dateKnown_ || callIsTodays_ || !countZero_;
      wants_ = downloadsWanted_ ? kMarkerBits | kDownloadBit : kMarkerBits;
    }
    return wants_;
  }

 private:
  void add(ChunkEvent::Kind kind, std::string_view text) {
    const auto begin = static_cast<std::uint32_t>(chunk_.text.size());
    chunk_.text.append(text);
    chunk_.events.push_back({kind, begin, static_cast<std::uint32_t>(text.size()), 0});
  }
  // Whether the download counts is known only where the stretches are
  // put together; its name is taken out here, whether it will be needed or
  // not, as the scan of the whole would take it.
  void addDownload(std::string_view item) {
    const auto begin = static_cast<std::uint32_t>(chunk_.text.size());
    ChunkEvent::Kind kind = ChunkEvent::Kind::kDownload;
    if (const std::optional<std::string> name = extractor_.extract(item)) {
      appendRecord(chunk_.text, {*name});
    } else {
      kind = ChunkEvent::Kind::kUnnamed;
      const std::string_view after = FileNameExtractor::nameAfterPhrase(item);
      if (after.size() >= FileNameExtractor::kLongNameBytes) chunk_.text.append(after);
    }
    chunk_.events.push_back(
        {kind, begin, static_cast<std::uint32_t>(chunk_.text.size() - begin), 0});
  }
  bool startsWithDate(const char* tail) const {
    std::uint64_t word;
    std::memcpy(&word, tail, sizeof word);
    return word == dateWord_;
  }

  std::string_view todayKey_;
  const RecordReader& log_;
  ChunkScan& chunk_;
  std::uint64_t giveUpAt_;
  const std::atomic<bool>* ending_;
  FileNameExtractor extractor_;
  bool dateKnown_ = false;
  std::string date_;
  bool callIsTodays_ = false;
  bool countZero_ = false;  // known to be 0
  bool downloadsWanted_ = true;
  std::uint32_t wants_ = kMarkerBits | kDownloadBit;
  bool dateWhole_ = false;  // date_ is held in dateWord_
  std::uint64_t dateWord_ = 0;
};

// The room a scanned stretch holds.
std::size_t heldBy(const ChunkScan& chunk) {
  return chunk.text.capacity() + chunk.events.capacity() * sizeof(ChunkEvent);
}

}  // namespace

void ChunkScan::clear() {
  dataEnded = false;
  ctrlZAt = ~std::uint64_t{0};
  strayLineFeeds = 0;
  givenUp = false;
  failure = nullptr;
  events.clear();
  text.clear();
}

void scanChunk(const SharedLog& log, std::uint64_t start, std::uint64_t stop,
               std::uint64_t giveUpAt, std::string_view todayKey, ChunkScan& chunk,
               const std::atomic<bool>* ending) {
  chunk.clear();
  chunk.start = start;
  chunk.stop = stop;
  chunk.end = start;
  if (start >= stop) return;
  try {
    RecordReader reader(log.files, log.path, log.description, log.file, start, log.bufferSize);
    ChunkSink sink(todayKey, reader, chunk, giveUpAt, ending);
    ItemScanner(reader, kScanPhrases).scan(sink, stop);
    chunk.end = reader.bufferOffset() + reader.position();
    chunk.dataEnded = reader.dataEnded();
    chunk.ctrlZAt = reader.ctrlZOffset();
    chunk.strayLineFeeds = reader.strayLineFeeds();
  } catch (const ChunkSink::GiveUp&) {
    chunk.givenUp = true;
  } catch (...) {
    chunk.failure = std::current_exception();
  }
}

std::uint64_t guessItemStart(File& log, std::uint64_t at) {
  if (at == 0) return 0;
  char bytes[kGuessReach];
  const IoResult r = log.readAt(at, bytes, sizeof bytes);
  if (r.error != 0) return at;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  for (std::size_t i = 1; i + 1 < r.bytes; ++i) {
    if (byte(i) == kCr && byte(i + 1) == kLf && byte(i - 1) != kLf && byte(i - 1) != kNul) {
      return at + i + 2;
    }
  }
  return at;
}

ChunkPipeline::ChunkPipeline(const SharedLog& log, std::uint64_t size, std::size_t threads,
                             std::uint64_t chunkSize, std::size_t heldPerThread,
                             std::string_view todayKey)
    : log_(log),
      todayKey_(todayKey),
      chunkSize_(std::max<std::uint64_t>(chunkSize, 1)),
      near_(std::max<std::size_t>(threads, 1)),
      ahead_(kAheadPerThread * near_),
      holdLimit_(heldPerThread * std::max<std::size_t>(threads, 1)),
      slots_(static_cast<std::size_t>(
          std::max<std::uint64_t>((size + chunkSize_ - 1) / chunkSize_, 1))) {
  spare_.reserve(near_);
  for (std::size_t i = 1; i < threads && i < slots_.size(); ++i) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // No more threads to be had: the others, and this one, do the rest.
      break;
    }
  }
}

ChunkPipeline::~ChunkPipeline() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    ending_ = true;
  }
  room_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

bool ChunkPipeline::roomAhead() const {
  if (next_ >= slots_.size() || held_ > holdLimit_) return false;
  return next_ < taken_ + near_ ||
         (next_ < taken_ + ahead_ && held_ <= holdLimit_ / kFarAheadHeldShare);
}

void ChunkPipeline::work() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    if (!ending_ && next_ < slots_.size() && !roomAhead()) {
      ++idle_;
      room_.wait(hold, [&] { return ending_ || next_ >= slots_.size() || roomAhead(); });
      --idle_;
    }
    if (ending_ || next_ >= slots_.size()) return;
    const std::size_t k = next_++;
    slots_[k].state = State::kTaken;
    hold.unlock();
    const std::int64_t nanos = scanSlot(k);
    hold.lock();
    noteScanned(nanos);
    slots_[k].state = State::kDone;
    held_ += heldBy(slots_[k].scan);
    // Only the thread that takes the stretches waits for one to be done.
    if (k == taken_ && takerWaits_) scanned_.notify_one();
  }
}

std::int64_t ChunkPipeline::scanSlot(std::size_t k) {
  const Clock::time_point began = Clock::now();
  {
    const std::lock_guard<std::mutex> hold(lock_);
    if (!spare_.empty()) {
      std::swap(slots_[k].scan, spare_.back());
      spare_.pop_back();
    }
  }
  const std::uint64_t start = guessItemStart(log_.file, k * chunkSize_);
  const std::uint64_t stop = k + 1 == slots_.size()
                                 ? ItemScanner::kNoStop
                                 : guessItemStart(log_.file, (k + 1) * chunkSize_);
  // An item that runs on over the next stretch as well (a quoted item
  // never closed, a long run of NULs) is left to be read on once, when the
  // stretches are taken in turn.
  const std::uint64_t giveUpAt =
      stop > ItemScanner::kNoStop - chunkSize_ ? ItemScanner::kNoStop : stop + chunkSize_;
  scanChunk(log_, start, stop, giveUpAt, todayKey_, slots_[k].scan, &ending_);
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - began).count();
}

void ChunkPipeline::noteScanned(std::int64_t nanos) {
  scanNanos_ += nanos;
  ++scannedCount_;
}

bool ChunkPipeline::helpPays(std::size_t k) const {
  // While this thread scans a stretch, it takes in none that the others
  // have scanned: worth it only while they scan more slowly, all together,
  // than this thread takes in what they scanned (a log of many days), not
  // where taking in is the slower part (a day of many downloads).
  if (k == 0 || scannedCount_ == 0) return true;
  const std::int64_t taking = takeNanos_ / static_cast<std::int64_t>(k);
  const std::int64_t scanning = scanNanos_ / static_cast<std::int64_t>(scannedCount_);
  return taking * static_cast<std::int64_t>(threads_.size()) < scanning;
}

ChunkScan& ChunkPipeline::take(std::size_t k) {
  // How long the stretch before took to be taken in, since it was handed.
  if (k > 0) {
    takeNanos_ +=
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - handedAt_).count();
  }
  std::unique_lock<std::mutex> hold(lock_);
  Slot& slot = slots_[k];
  // While stretch k is being scanned elsewhere, this thread scans the next
  // that no other has taken (stretch k itself when none has), when that
  // pays.
  while (slot.state != State::kDone) {
    if (next_ == k || (roomAhead() && helpPays(k))) {
      const std::size_t j = next_++;
      slots_[j].state = State::kTaken;
      hold.unlock();
      const std::int64_t nanos = scanSlot(j);
      hold.lock();
      noteScanned(nanos);
      slots_[j].state = State::kDone;
      held_ += heldBy(slots_[j].scan);
      continue;
    }
    takerWaits_ = true;
    scanned_.wait(hold);
    takerWaits_ = false;
  }
  handedAt_ = Clock::now();
  return slot.scan;
}

void ChunkPipeline::rescan(ChunkScan& chunk, std::uint64_t from) {
  scanChunk(log_, from, chunk.stop, ItemScanner::kNoStop, todayKey_, chunk);
}

void ChunkPipeline::release(std::size_t k) {
  // Swapped out, and kept for another stretch or freed here: a string
  // moved over by an empty one keeps its room.
  ChunkScan done;
  bool wake;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    std::swap(done, slots_[k].scan);
    held_ -= std::min(held_, heldBy(done));
    taken_ = k + 1;
    if (spare_.size() < near_) {
      done.clear();
      spare_.push_back(std::move(done));
    }
    wake = idle_ != 0 && roomAhead();
  }
  if (wake) room_.notify_all();
}

}  // namespace qtally
