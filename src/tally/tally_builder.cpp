#include "tally/tally_builder.h"

#include <utility>

#include "records/file_system.h"
#include "records/file_table.h"
#include "records/record_reader.h"
#include "records/record_writer.h"
#include "records/work_files.h"

namespace qtally {

bool TallyBuilder::countName(std::string name) {
  if (auto it = index_.find(name); it != index_.end()) {
    counts_[it->second] += 1;
    return false;
  }
  names_.push_back(std::move(name));
  counts_.push_back(1);
  index_.emplace(names_.back(), names_.size() - 1);
  return true;
}

void TallyBuilder::buildUniqueList() {
  names_.clear();
  counts_.clear();
  index_.clear();
  built_ = true;
  // The scan creates the download list with its first name, so no list means
  // that no name was extracted: the tally is then empty, not a failure.
  downloadListExisted_ = files_.fileSystem().kind(kDownloadList) != FileKind::kMissing;
  if (!downloadListExisted_) {
    RecordWriter unique(files_, kUniqueList, WriteMode::kWrite);
    unique.close();
    return;
  }
  RecordReader downloads(files_, kDownloadList);
  // The first name is read without an end test: an existing list holds at
  // least one record, and an empty one fails here, before file2.dat is made.
  countName(downloads.readItem());
  RecordWriter unique(files_, kUniqueList, WriteMode::kWrite);
  unique.writeRecord({names_.back()});
  while (!downloads.atEnd()) {
    if (countName(downloads.readItem())) unique.writeRecord({names_.back()});
  }
  unique.close();
  downloads.close();
}

void TallyBuilder::buildTally() {
  if (!built_) buildUniqueList();
  // Appended, as one record per name was appended before the counting was
  // done in memory; the reset has removed any earlier tally file.
  RecordWriter tally(files_, kTallyFile, WriteMode::kAppend);
  for (std::size_t i = 0; i < names_.size(); ++i) {
    tally.writeRecord({names_[i], Item(counts_[i])});
  }
  tally.close();
}

}  // namespace qtally
