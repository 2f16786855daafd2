/*
 * Gathers counts and examples while a scan reports its connections, today's downloads and count
 * resets. Each handler counts its item before it decides whether to keep an example, so the totals
 * go on growing once the example lists are full. The texts kept are cut to a fixed length, which
 * bounds the memory whatever the size of an item.
 */
#include "check/scan_trace.h"

#include "base/bytes.h"
#include "check/log_survey.h"

namespace qtally {

bool isWholeLogDate(std::string_view date) {
  // Asked for every call: the bytes are tested in place.
  if (date.size() != kCallDateLength) return false;
  const auto digit = [&](std::size_t i) { return isDigit(static_cast<unsigned char>(date[i])); };
  return digit(0) && digit(1) && date[2] == '/' && digit(3) && digit(4) && date[5] == '/' &&
         digit(6) && digit(7);
}

ScanTrace::Item ScanTrace::itemAt(std::string_view item, std::uint64_t offset) {
  return Item{offset, item.size(), std::string(item.substr(0, kShownBytes))};
}

void ScanTrace::setCall(Call& call, std::string_view item, std::uint64_t offset, std::size_t marker,
                        std::string_view callDate) {
  call.item.offset = offset;
  call.item.length = item.size();
  call.marker = marker;
  call.callDate.assign(callDate);
  // Mostly the date taken is the date itself.
  if (isWholeLogDate(callDate)) {
    call.logDate.assign(callDate);
    return;
  }
  const std::size_t at = findLogDate(item);
  if (at == std::string_view::npos) {
    call.logDate.clear();
  } else {
    call.logDate.assign(item.substr(at, kCallDateLength));
  }
}

void ScanTrace::onConnection(std::string_view item, std::uint64_t offset, std::size_t marker,
                             std::string_view callDate) {
  ++calls_;
  ++byMarker_[marker];
  // The last call's bytes are not kept: the report shows its line and date.
  if (!lastCall_) lastCall_.emplace();
  // Filled before anything else is kept, because the first call and the misplaced dates below are
  // copies of it; their text is set on the copy.
  setCall(*lastCall_, item, offset, marker, callDate);
  if (!firstCall_) {
    firstCall_ = *lastCall_;
    firstCall_->item.text.assign(item.substr(0, kShownBytes));
  }
  if (isWholeLogDate(callDate)) return;
  ++misplacedDates_;
  if (misplaced_.size() == kExamples) return;
  MisplacedDate misplaced{*lastCall_, 0};
  misplaced.call.item.text.assign(item.substr(0, kShownBytes));
  if (const std::size_t at = findLogDate(item); at != std::string_view::npos) {
    // Measured back from the end: a date at byte 40 of a 60-byte item gives 20.
    misplaced.fromEnd = item.size() - at;
  }
  misplaced_.push_back(std::move(misplaced));
}

void ScanTrace::onTodaysDownload(std::string_view item, std::uint64_t offset, Count,
                                 const std::optional<std::string>& name) {
  ++todaysDownloads_;
  // A missing name and an empty one are counted apart but share one list of examples.
  if (name && !name->empty()) return;
  if (name) {
    ++namesEmpty_;
  } else {
    ++unnamed_;
  }
  if (unnamedExamples_.size() < kExamples) {
    unnamedExamples_.push_back({itemAt(item, offset), extractor_.whyNoName(item)});
  }
}

void ScanTrace::onCountReset(std::string_view item, std::uint64_t offset, Count dropped) {
  ++resets_;
  lastReset_ = itemAt(item, offset);
  lastResetDropped_ = dropped;
}

}  // namespace qtally
