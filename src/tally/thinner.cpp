#include "tally/thinner.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_table.h"
#include "files/whole_file.h"
#include "records/file_replace.h"
#include "records/record_reader.h"
#include "records/record_writer.h"
#include "records/work_files.h"

namespace qtally {
namespace {

// True when a record read from the tally is written back by a pass as a
// line that reads back as the same record: a name without a double quote,
// NUL or Ctrl-Z, and a count whose record form is its digits.
bool readsBackAsItWas(std::string_view name, Count count) {
  return name.find_first_of(std::string_view("\"\0\x1a", 3)) == std::string_view::npos &&
         count >= 0 && count < 1e7f && count == static_cast<Count>(static_cast<long>(count));
}

}  // namespace

std::size_t countTallyRecords(FileTable& files) {
  std::size_t tallySize = 0;
  RecordReader tally(files, kTallyFile);
  while (!tally.atEnd()) {
    tally.readItem();
    tally.readNumber();
    ++tallySize;
  }
  tally.close();
  return tallySize;
}

void Thinner::thinPass(const std::function<void()>& onPassStart) {
  if (onPassStart) onPassStart();
  keepThreshold_ += 1;
  RecordReader tally(files_, kTallyFile);
  RecordWriter thinned(files_, kThinnedTally, WriteMode::kWrite);
  while (!tally.atEnd()) {
    const std::string name = tally.readItem();
    const Count count = tally.readNumber();
    if (count >= keepThreshold_) thinned.writeRecord({name, count});
  }
  tally.close();
  thinned.close();
  // The tally file becomes a copy of the thinned tally in one step; a copy
  // that cannot be made fails the run rather than leaving the tally as it
  // was, which would make the next pass find the same records again.
  replaceFile(files_, kTallyFile, readWholeFile(files_, kThinnedTally), Durability::kUnsynced);
}

void Thinner::thinWhileOverLimit(const std::function<void()>& onPassStart) {
  std::vector<Count> counts;
  bool asItWas = true;
  RecordReader tally(files_, kTallyFile);
  while (!tally.atEnd()) {
    const std::string name = tally.readItem();
    const Count count = tally.readNumber();
    asItWas = asItWas && readsBackAsItWas(name, count);
    counts.push_back(count);
  }
  tally.close();
  std::size_t tallySize = counts.size();
  // When every record reads back as it was, a pass keeps exactly the
  // records of the tally as it is now whose count reaches the threshold, and
  // writes them as a pass at that threshold alone would: the passes before
  // the last change nothing but the threshold and the screen, and only the
  // last one is made on the files. (On a busy day the tally may take
  // hundreds of passes.)
  while (asItWas && tallySize > kTallyLimit) {
    const Count next = keepThreshold_ + 1;
    const auto left = static_cast<std::size_t>(
        std::count_if(counts.begin(), counts.end(), [&](Count c) { return c >= next; }));
    if (left <= kTallyLimit) break;
    if (onPassStart) onPassStart();
    keepThreshold_ = next;
    tallySize = left;
  }
  while (tallySize > kTallyLimit) {
    thinPass(onPassStart);
    tallySize = countTallyRecords(files_);
  }
}

}  // namespace qtally
