#ifndef QTALLY_CHECK_SCAN_TRACE_H_
#define QTALLY_CHECK_SCAN_TRACE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/call_date.h"
#include "scan/file_name_extractor.h"
#include "scan/scan_observer.h"

namespace qtally {

// What ScanTrace keeps of the items it is told of. (Outside the class: a
// nested struct's defaults are not there yet for the class's own members.)

// An item of the log, kept to be shown.
struct TracedItem {
  std::uint64_t offset = 0;
  std::size_t length = 0;
  std::string text;  // its first ScanTrace::kShownBytes bytes
};
// A connection item.
struct TracedCall {
  TracedItem item;
  std::size_t marker = 0;
  std::string callDate;  // as taken
  std::string logDate;   // the first date in the item as the log writes it, or empty
};
// A connection item whose date is not where its marker's tail puts it.
struct TracedMisplacedDate {
  TracedCall call;
  // How many bytes before the item's end the date found begins; 0 when
  // the item holds no date.
  std::size_t fromEnd = 0;
};
// A download of today that gave no name, or an empty one.
struct TracedUnnamed {
  TracedItem item;
  FileNameExtractor::NoName reason = FileNameExtractor::NoName::kNoFinish;
};

// What the scan of a run met, gathered for the report: a few numbers per
// item, and the first of each kind of trouble as examples. Holds no more
// than a few dozen items however long the log.
class ScanTrace final : public ScanObserver {
 public:
  static constexpr std::size_t kExamples = 10;
  // How many bytes of an item an example keeps.
  static constexpr std::size_t kShownBytes = 160;

  using Item = TracedItem;
  using Call = TracedCall;
  using MisplacedDate = TracedMisplacedDate;
  using Unnamed = TracedUnnamed;

  void onConnection(std::string_view item, std::uint64_t offset, std::size_t marker,
                    std::string_view callDate) override;
  void onTodaysDownload(std::string_view item, std::uint64_t offset, Count todayCount,
                        const std::optional<std::string>& name) override;
  void onCountReset(std::string_view item, std::uint64_t offset, Count dropped) override;
  void onEnd(const ScanEnd& end) override { end_ = end; }

  std::uint64_t calls() const { return calls_; }
  std::uint64_t callsAt(std::size_t marker) const { return byMarker_[marker]; }
  const std::optional<Call>& firstCall() const { return firstCall_; }
  // The last call, without the text of its item.
  const std::optional<Call>& lastCall() const { return lastCall_; }
  std::uint64_t misplacedDates() const { return misplacedDates_; }
  const std::vector<MisplacedDate>& misplaced() const { return misplaced_; }

  // Every download of today handed to the extractor, before and after
  // resets of the count.
  std::uint64_t todaysDownloads() const { return todaysDownloads_; }
  std::uint64_t namesEmpty() const { return namesEmpty_; }
  std::uint64_t unnamedDownloads() const { return unnamed_; }
  const std::vector<Unnamed>& unnamed() const { return unnamedExamples_; }

  std::uint64_t resets() const { return resets_; }
  // The last reset: the download of another date and the count it dropped.
  const std::optional<Item>& lastReset() const { return lastReset_; }
  Count lastResetDropped() const { return lastResetDropped_; }

  const ScanEnd& end() const { return end_; }

 private:
  static Item itemAt(std::string_view item, std::uint64_t offset);
  static void setCall(Call& call, std::string_view item, std::uint64_t offset, std::size_t marker,
                      std::string_view callDate);

  FileNameExtractor extractor_;
  std::uint64_t calls_ = 0;
  std::array<std::uint64_t, kConnectionMarkers.size()> byMarker_{};
  std::optional<Call> firstCall_;
  // Filled in place for each call, so that its strings keep their room; its
  // item's text is left empty.
  std::optional<Call> lastCall_;
  std::uint64_t misplacedDates_ = 0;
  std::vector<MisplacedDate> misplaced_;
  std::uint64_t todaysDownloads_ = 0;
  std::uint64_t namesEmpty_ = 0;
  std::uint64_t unnamed_ = 0;
  std::vector<Unnamed> unnamedExamples_;
  std::uint64_t resets_ = 0;
  std::optional<Item> lastReset_;
  Count lastResetDropped_ = 0;
  ScanEnd end_;
};

// Whether `date` is a whole date as a board writes it, MM/DD/YY.
bool isWholeLogDate(std::string_view date);

}  // namespace qtally

#endif  // QTALLY_CHECK_SCAN_TRACE_H_
