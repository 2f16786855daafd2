#ifndef QTALLY_SCAN_CHUNK_SCAN_H_
#define QTALLY_SCAN_CHUNK_SCAN_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qtally {

class File;
class FileTable;

// What the scan of one stretch of the log met that the scan of the whole
// acts on, in the log's order: the call dates (each one that differs from
// the one before it in the stretch), the downloads, and the reads of the log.
// A download's name is taken out of its item in the stretch (the extractor
// keeps nothing from one item to the next), so only what the download list
// and the scan's notes need of it is kept.
struct ChunkEvent {
  enum class Kind : std::uint8_t {
    kDate,      // text: the call date of a connection
    kDownload,  // text: the download list's record of the item's name
    kUnnamed,   // a download whose item gives no name; text: the name after
                // the download phrase when it is a long one (scan notes),
                // else empty
    kReset,     // a download of a call the stretch knows is not today's
    kRead,      // the log was about to be read at `readAt`
  };
  Kind kind;
  std::uint32_t begin = 0;  // the text, in ChunkScan::text
  std::uint32_t size = 0;
  std::uint64_t readAt = 0;
};

// The scan of the items of the log from `start` up to the first that begins
// at `stop` or past it (items that run on past `stop` are read whole). The
// scan takes `start` for the start of an item outside quotes; whether it
// was is told by the scan of the stretch before.
struct ChunkScan {
  std::uint64_t start = 0;
  std::uint64_t stop = 0;
  std::uint64_t end = 0;   // where the first item at `stop` or past it begins
  bool dataEnded = false;  // a Ctrl-Z or the end of the file came first
  // The Ctrl-Z that ended the data, if one did, or ~0; the LFs not right
  // after a CR that the items of the stretch met (RecordReader's).
  std::uint64_t ctrlZAt = ~std::uint64_t{0};
  std::uint64_t strayLineFeeds = 0;
  // The scan gave up on an item that ran on far past `stop` (the stretches
  // after it are scanned on meanwhile) or was no longer needed; the events
  // are not all there.
  bool givenUp = false;
  std::exception_ptr failure;  // how the scan failed, if it did
  std::vector<ChunkEvent> events;
  std::string text;  // the texts of the events

  std::string_view textOf(const ChunkEvent& event) const {
    return std::string_view(text).substr(event.begin, event.size);
  }
  void clear();
};

// The log as the stretches read it: the file open for reading by position,
// its path and what messages call it.
struct SharedLog {
  FileTable& files;
  std::string path;
  std::string description;
  File& file;
  std::size_t bufferSize;  // the read buffer's, as of the scan of the whole
};

// Scans the stretch [start, stop) into `chunk` (ChunkScan), `todayKey` being
// today as MM/DD/YY. A failure is kept in the chunk, not thrown. The scan
// gives up before a read of the log at `giveUpAt` or past it, and before
// any read once `ending` (when not null) is set.
void scanChunk(const SharedLog& log, std::uint64_t start, std::uint64_t stop,
               std::uint64_t giveUpAt, std::string_view todayKey, ChunkScan& chunk,
               const std::atomic<bool>* ending = nullptr);

// Where a stretch that begins at `at` takes its first item to begin: after
// the first CR LF that ends an unquoted item (no LF or NUL before the CR)
// in the bytes after `at`; at `at` when none is found nearby or the bytes
// cannot be read (the scan of the stretch then meets what went wrong).
std::uint64_t guessItemStart(File& log, std::uint64_t at);

// The log cut into stretches of `chunkSize` bytes, scanned by `threads`
// threads, the calling one included: it takes each stretch in turn, and
// scans one itself when no other thread has taken it yet. At most a few
// stretches per thread are scanned ahead of the one taken, and what the
// scanned ones hold is bounded, so that it stays within a few MiB per
// thread however fast the taking goes.
class ChunkPipeline {
 public:
  // Where every call is today's, the run's thread takes the stretches more
  // slowly than they are scanned: what those scanned and not yet taken hold
  // is kept to about `heldPerThread` bytes per thread.
  ChunkPipeline(const SharedLog& log, std::uint64_t size, std::size_t threads,
                std::uint64_t chunkSize, std::size_t heldPerThread, std::string_view todayKey);
  // Waits for the threads, which stop after the stretch at hand.
  ~ChunkPipeline();
  ChunkPipeline(const ChunkPipeline&) = delete;
  ChunkPipeline& operator=(const ChunkPipeline&) = delete;

  std::size_t count() const { return slots_.size(); }
  // Stretch k, scanned. REQUIRES: k in order, each after release(k - 1).
  ChunkScan& take(std::size_t k);
  // Scans stretch `chunk` again from `from`, on the calling thread, to its
  // end however far it lies.
  void rescan(ChunkScan& chunk, std::uint64_t from);
  // Done with stretch k: its room goes to another.
  void release(std::size_t k);

 private:
  enum class State { kWaiting, kTaken, kDone };
  struct Slot {
    State state = State::kWaiting;
    ChunkScan scan;
  };

  using Clock = std::chrono::steady_clock;

  bool roomAhead() const;  // REQUIRES: lock_ held
  void work();
  // Scans stretch k; answers how long that took, in nanoseconds.
  std::int64_t scanSlot(std::size_t k);
  // Counts a stretch scanned in `nanos`. REQUIRES: lock_ held.
  void noteScanned(std::int64_t nanos);
  // Whether the calling thread, waiting for stretch k, is to scan another
  // meanwhile. REQUIRES: lock_ held.
  bool helpPays(std::size_t k) const;

  SharedLog log_;
  std::string todayKey_;
  std::uint64_t chunkSize_;
  std::size_t near_;       // stretches that may be taken ahead of the one taken here
  std::size_t ahead_;      // and while the scanned ones hold little
  std::size_t holdLimit_;  // the room they may hold, scanned and not yet taken
  std::size_t held_ = 0;
  std::vector<Slot> slots_;
  // Scans of stretches taken and done with, cleared, their room kept for
  // the stretches still to scan: freeing it and asking for it anew made
  // the run's thread give pages back and the others fault them in again.
  // At most one a thread (`near_`) is kept.
  std::vector<ChunkScan> spare_;
  std::mutex lock_;
  std::condition_variable room_;     // waited on by the other threads
  std::condition_variable scanned_;  // waited on by the taking thread
  std::size_t idle_ = 0;             // the other threads waiting on room_
  bool takerWaits_ = false;          // the taking thread waits on scanned_
  std::size_t next_ = 0;             // the first stretch no thread has taken
  std::size_t taken_ = 0;            // the stretch the calling thread takes next
  std::atomic<bool> ending_ = false;
  // The time the stretches took to scan (on any thread) and, on the
  // calling thread, to be taken in (from one take's end to the next take).
  std::int64_t scanNanos_ = 0;
  std::size_t scannedCount_ = 0;
  std::int64_t takeNanos_ = 0;
  Clock::time_point handedAt_;
  std::vector<std::thread> threads_;
};

}  // namespace qtally

#endif  // QTALLY_SCAN_CHUNK_SCAN_H_
