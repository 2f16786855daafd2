#ifndef QTALLY_SCAN_SCAN_OBSERVER_H_
#define QTALLY_SCAN_SCAN_OBSERVER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/number_text.h"

namespace qtally {

// Where and why a scan of the callers log ended. Offsets count the bytes of
// the log from 0.
struct ScanEnd {
  enum class Kind {
    kEndOfFile,    // every byte was read
    kCtrlZ,        // a byte 26 ended the data; `offset` is its place
    kOpenQuote,    // a quoted item ran to the end of the data; `offset` is its quote
    kItemTooLong,  // an item longer than a text failed the scan; `offset` is its start
  };
  Kind kind = Kind::kEndOfFile;
  std::uint64_t offset = 0;
  // For kOpenQuote: whether a byte 26 ended that item, and its place.
  bool atCtrlZ = false;
  std::uint64_t ctrlZOffset = 0;
};

// What a scan met on its way that its counts do not show, for the warnings
// of a run: kept as the scan goes, at the cost of a few stores per scan.
struct ScanNotes {
  static constexpr std::uint64_t kNoOffset = ~std::uint64_t{0};

  // The bytes of the log before the end of its data: up to the Ctrl-Z that
  // ended it, or the whole file.
  std::uint64_t dataBytes = 0;
  // The Ctrl-Z (byte 26) that ended the data, or kNoOffset; the bytes of
  // the file after it, and whether any of them is more than padding
  // (Ctrl-Z, CR, LF).
  std::uint64_t ctrlZOffset = kNoOffset;
  std::uint64_t bytesAfterCtrlZ = 0;
  bool dataAfterCtrlZ = false;
  // Whether any item held a connection marker.
  bool connections = false;
  // LFs not right after a CR, outside quoted items: lines ended by LF alone.
  std::uint64_t strayLineFeeds = 0;
  // Today's downloads that gave no name because the name after the phrase
  // is FileNameExtractor::kLongNameBytes or longer, and the first such name.
  std::uint64_t longNames = 0;
  std::string firstLongName;
};

// Told what a scan meets as it goes, to explain its result; it cannot change
// the scan. Each item is valid until the call returns, and `offset` is the
// place of its first byte in the log.
class ScanObserver {
 public:
  virtual ~ScanObserver() = default;

  // A connection item; `marker` is the index in kConnectionMarkers of the
  // marker that decided its date, `callDate` the date taken from it.
  virtual void onConnection(std::string_view item, std::uint64_t offset, std::size_t marker,
                            std::string_view callDate) = 0;
  // One of today's downloads: todayCount after it, and the name extracted
  // from it, if any.
  virtual void onTodaysDownload(std::string_view item, std::uint64_t offset, Count todayCount,
                                const std::optional<std::string>& name) = 0;
  // A download of another date set todayCount, `dropped` until then, to 0.
  virtual void onCountReset(std::string_view item, std::uint64_t offset, Count dropped) = 0;
  // The scan has ended, also when it failed on an item too long.
  virtual void onEnd(const ScanEnd& end) = 0;
};

}  // namespace qtally

#endif  // QTALLY_SCAN_SCAN_OBSERVER_H_
