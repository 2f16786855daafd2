#include "tally/thinner.h"

#include <string>

#include "files/file_table.h"
#include "files/whole_file.h"
#include "records/file_replace.h"
#include "records/record_reader.h"
#include "records/record_writer.h"
#include "records/work_files.h"

namespace qtally {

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
  replaceFile(files_, kTallyFile, readWholeFile(files_, kThinnedTally));
}

void Thinner::thinWhileOverLimit(const std::function<void()>& onPassStart) {
  std::size_t tallySize = countTallyRecords(files_);
  while (tallySize > kTallyLimit) {
    thinPass(onPassStart);
    tallySize = countTallyRecords(files_);
  }
}

}  // namespace qtally
