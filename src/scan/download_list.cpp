/*
 * Shows download counts and appends name records to kDownloadList, either at once in add or later
 * in settle. Until then held_ keeps the counts and records_ the joined record bytes, each entry
 * marking its own range, so both grow and are cleared together. Destruction settles nothing: what
 * is held goes out only through settle or close.
 */
#include "scan/download_list.h"

#include <algorithm>
#include <cstdint>

#include "base/failure.h"
#include "files/file_system.h"
#include "files/file_table.h"
#include "records/work_files.h"

namespace qtally {
namespace {

// What the list is written through: each write goes out at once.
constexpr std::size_t kWriteThrough = 1;

}  // namespace

DownloadList::DownloadList(FileTable& files, const std::function<void(Count)>& show, bool holdBack,
                           const std::function<void(Count, Count)>* showRun)
    : files_(files),
      show_(show),
      showRun_(showRun != nullptr && *showRun ? showRun : nullptr),
      holdBack_(holdBack) {}

void DownloadList::add(Count count, const std::optional<std::string>& name) {
  if (!holdBack_) {
    showCount(count);
    if (name) {
      std::string record;
      appendRecord(record, {*name});
      appendAlone(record);
    }
    return;
  }
  // If records_ holds 20 bytes and the record takes 10, the entry spans 20 to 30; without a name
  // both ends are 20.
  const std::size_t begin = records_.size();
  if (name) appendRecord(records_, {*name});
  held_.push_back(Held{count, begin, records_.size()});
}

void DownloadList::add(Count count, std::string_view record) {
  if (!holdBack_) {
    showCount(count);
    if (!record.empty()) appendAlone(record);
    return;
  }
  const std::size_t begin = records_.size();
  records_.append(record);
  held_.push_back(Held{count, begin, records_.size()});
}

void DownloadList::settle() {
  if (held_.empty()) return;
  std::size_t shown = 0;
  // Shows counts through index `last` inclusive, clamped so that held_.size() means all of them.
  // `shown` carries over between calls, so no count is shown twice.
  const auto showUpTo = [&](std::size_t last) {
    const std::size_t end = std::min(last, held_.size() - 1) + 1;
    if (showRun_ == nullptr) {
      for (; shown < end; ++shown) showCount(held_[shown].count);
      return;
    }
    while (shown < end) {
      // Counts 4, 5, 6, 9 go out as (4, 6) and (9, 9).
      std::size_t to = shown + 1;
      while (to < end && held_[to].count == held_[to - 1].count + 1) ++to;
      (*showRun_)(held_[shown].count, held_[to - 1].count);
      shown = to;
    }
  };
  // Clears on every way out, a throw included, so settling again after a failure repeats nothing.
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
  // The writer stays open across settles, so its total is compared with this starting point.
  const std::uint64_t before = writer_->bytesWritten();
  try {
    writer_->writeBytes(records_);
  } catch (const Failure&) {
    // It failed on the first name whose record did not reach the file.
    const std::uint64_t done = writer_->bytesWritten() - before;
    // With records ending at 10 and 25 and 18 bytes done, the second name failed. Entries without
    // a name are stepped over.
    std::size_t failed = first;
    while (failed < held_.size() && (!held_[failed].named() || held_[failed].end <= done)) {
      ++failed;
    }
    showUpTo(failed);
    throw;
  }
  showUpTo(held_.size());
}

void DownloadList::close() {
  settle();
  if (writer_ && writer_->isOpen()) writer_->close();
  writer_.reset();
}

void DownloadList::showCount(Count count) {
  if (show_) show_(count);
}

void DownloadList::appendAlone(std::string_view record) {
  RecordWriter list(files_, kDownloadList, WriteMode::kAppend);
  list.writeBytes(record);
  list.close();
}

}  // namespace qtally
