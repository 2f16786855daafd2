#ifndef QTALLY_TALLY_RANKER_H_
#define QTALLY_TALLY_RANKER_H_

#include <array>
#include <cstddef>

#include "base/fixed_text.h"
#include "records/number_text.h"
#include "tally/display_rows.h"

namespace qtally {

class FileTable;

// The number of records of the ranked file file4.dat, whatever the tally holds.
inline constexpr std::size_t kRankedFileRows = 500;
// The last index of the rank tables and of the display rows; index 0 of each
// exists and is never used.
inline constexpr std::size_t kRankTableEnd = 2000;
inline constexpr std::size_t kDisplayTableEnd = 1000;

// Ranks the tally file file3.dat by count, largest first, through the ranked
// file file4.dat into the display rows the bulletins print. The rank tables
// start zero-filled (twelve NUL bytes, count 0) and are filled once; an index
// past a table's end is a failure of the run.
class Ranker {
 public:
  explicit Ranker(FileTable& files) : files_(files) {}
  Ranker(const Ranker&) = delete;
  Ranker& operator=(const Ranker&) = delete;

  // Loads the records of file3.dat into entries 1.. of the rank tables, the
  // name cut or space-filled to 12 bytes; returns their number, rowCount.
  std::size_t loadTally();
  // Orders entries 1..rowCount by count, largest first, by a selection sort
  // that exchanges entry i with the first largest of i..rowCount. Not stable:
  // counts 1, 1, 2 of A, B, C rank C, B, A.
  void sortByCount();
  // Writes entries 1..500 to file4.dat as "NAME        ",count records, the
  // entries past rowCount in their zero-filled state.
  void writeRankedFile();
  // Reads rowCount records back from file4.dat: the 12-byte name into the
  // 18-byte name field, the count's text whole into the count field ("3  ",
  // "1000").
  DisplayRows readDisplayRows();
  // loadTally, sortByCount, writeRankedFile and readDisplayRows in turn.
  DisplayRows rank();

  std::size_t rowCount() const { return rowCount_; }
  // Entry k of the rank tables. REQUIRES: k <= kRankTableEnd, else fails.
  const FixedText<12>& rankName(std::size_t k) const;
  Count rankCount(std::size_t k) const;

 private:
  FileTable& files_;
  std::size_t rowCount_ = 0;
  std::array<FixedText<12>, kRankTableEnd + 1> rankName_{};
  std::array<Count, kRankTableEnd + 1> rankCount_{};
};

}  // namespace qtally

#endif  // QTALLY_TALLY_RANKER_H_
