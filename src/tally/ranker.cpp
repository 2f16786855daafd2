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

// A tally of more names than the fixed tables hold is a failure of the run,
// as it would be on the tables' fixed storage: `k` names met, `end` the room.
void checkRoom(std::size_t k, std::size_t end, const char* room) {
  if (k > end) {
    fail("cannot rank " + quoted(kTallyFile),
         "it holds more than " + std::to_string(end) + " names, " + room);
  }
}

void checkEntry(std::size_t k) {
  if (k > kRankTableEnd) {
    fail("there is no ranked entry " + std::to_string(k),
         "the ranking holds " + std::to_string(kRankTableEnd) + " at most");
  }
}

}  // namespace

const FixedText<12>& Ranker::rankName(std::size_t k) const {
  checkEntry(k);
  return rankName_[k];
}

Count Ranker::rankCount(std::size_t k) const {
  checkEntry(k);
  return rankCount_[k];
}

std::size_t Ranker::loadTally() {
  rowCount_ = 0;
  RecordReader tally(files_, kTallyFile);
  while (!tally.atEnd()) {
    ++rowCount_;
    std::string name = tally.readItem();
    checkRoom(rowCount_, kRankTableEnd, "the most it can rank");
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
    checkRoom(k, kDisplayTableEnd, "the most the bulletins can show");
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
