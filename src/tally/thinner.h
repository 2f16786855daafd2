#ifndef QTALLY_TALLY_THINNER_H_
#define QTALLY_TALLY_THINNER_H_

#include <cstddef>
#include <functional>

#include "records/number_text.h"

namespace qtally {

class FileTable;

// The most records the tally file may hold when ranking starts.
inline constexpr std::size_t kTallyLimit = 200;

// The number of "NAME",count records in the tally file file3.dat.
std::size_t countTallyRecords(FileTable& files);

// Drops the least downloaded names from the tally file, one count level per
// pass, until it holds at most kTallyLimit records. Names that share a count
// are kept or dropped together, so the tally can end far below the limit, or
// empty. Kept records keep their order.
class Thinner {
 public:
  // `keepThreshold` is the run's threshold (1 at the start of a run); every
  // pass raises it by 1. It must outlive this Thinner.
  Thinner(FileTable& files, Count& keepThreshold) : files_(files), keepThreshold_(keepThreshold) {}
  Thinner(const Thinner&) = delete;
  Thinner& operator=(const Thinner&) = delete;

  // One pass: calls `onPassStart` (may be empty), raises the threshold by 1,
  // writes the records of file3.dat whose count reaches it to file5.dat, and
  // then replaces file3.dat with a copy of file5.dat in one step. A copy that
  // cannot be made fails with file3.dat as it was, so no pass is repeated on
  // an unchanged tally.
  void thinPass(const std::function<void()>& onPassStart);
  // Runs passes while the tally file holds more than kTallyLimit records; a
  // tally of exactly kTallyLimit records gets no pass.
  void thinWhileOverLimit(const std::function<void()>& onPassStart);

 private:
  FileTable& files_;
  Count& keepThreshold_;
};

}  // namespace qtally

#endif  // QTALLY_TALLY_THINNER_H_
