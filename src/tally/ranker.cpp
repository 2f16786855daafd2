#include "tally/ranker.h"

#include <string>
#include <utility>

#include "base/failure.h"
#include "files/file_table.h"
#include "records/record_reader.h"
#include "records/record_writer.h"
#include "records/work_files.h"

namespace qtally {
namespace {

// An index past the end of one of the fixed tables is a failure of the run,
// as it would be on the tables' fixed storage.
void checkIndex(const char* table, std::size_t k, std::size_t end) {
  if (k > end) {
    fail(std::string("cannot use ") + table + " entry " + std::to_string(k),
         "the table ends at " + std::to_string(end));
  }
}

}  // namespace

const FixedText<12>& Ranker::rankName(std::size_t k) const {
  checkIndex("rankName", k, kRankTableEnd);
  return rankName_[k];
}

Count Ranker::rankCount(std::size_t k) const {
  checkIndex("rankCount", k, kRankTableEnd);
  return rankCount_[k];
}

std::size_t Ranker::loadTally() {
  rowCount_ = 0;
  RecordReader tally(files_, kTallyFile);
  while (!tally.atEnd()) {
    ++rowCount_;
    std::string name = tally.readItem();
    checkIndex("rankName", rowCount_, kRankTableEnd);
    rankName_[rowCount_].assign(name);
    rankCount_[rowCount_] = tally.readNumber();
  }
  tally.close();
  return rowCount_;
}

void Ranker::sortByCount() {
  for (std::size_t i = 1; i <= rowCount_; ++i) {
    Count best = rankCount_[i];
    std::size_t bestIndex = i;
    for (std::size_t j = i + 1; j <= rowCount_; ++j) {
      // Only a strictly greater count moves the choice: among equal largest
      // counts the first stays chosen.
      if (rankCount_[j] > best) {
        best = rankCount_[j];
        bestIndex = j;
      }
    }
    // Exchanged also when bestIndex == i; the exchange carries entry i past
    // entries of equal count, which is why the order is not stable.
    std::swap(rankCount_[i], rankCount_[bestIndex]);
    rankName_[i].exchange(rankName_[bestIndex]);
  }
}

void Ranker::writeRankedFile() {
  RecordWriter ranked(files_, kRankedFile, WriteMode::kWrite);
  for (std::size_t k = 1; k <= kRankedFileRows; ++k) {
    ranked.writeRecord({rankName_[k], rankCount_[k]});
  }
  ranked.close();
}

DisplayRows Ranker::readDisplayRows() {
  DisplayRows rows;
  rows.reserve(rowCount_ < kDisplayTableEnd ? rowCount_ : kDisplayTableEnd);
  RecordReader ranked(files_, kRankedFile);
  for (std::size_t k = 1; k <= rowCount_; ++k) {
    std::string name = ranked.readItem();
    std::string count = ranked.readItem();
    checkIndex("displayName", k, kDisplayTableEnd);
    DisplayRow& row = rows.emplace_back();
    row.name.assign(name);
    row.count.assign(count);
  }
  ranked.close();
  return rows;
}

DisplayRows Ranker::rank() {
  loadTally();
  sortByCount();
  writeRankedFile();
  return readDisplayRows();
}

}  // namespace qtally
