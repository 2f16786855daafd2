#ifndef QTALLY_TALLY_TALLY_BUILDER_H_
#define QTALLY_TALLY_TALLY_BUILDER_H_

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "records/number_text.h"

namespace qtally {

class FileTable;

// Turns the download list file1.dat (one "NAME" record per download) into
// the unique list file2.dat (each distinct name once, in order of first
// appearance) and the tally file file3.dat ("NAME",count per distinct name,
// in the same order). Names are equal only when their bytes and lengths are;
// the empty name is a name. The download list is read once, with the names
// counted in memory, so the cost grows with the list, not with its square.
class TallyBuilder {
 public:
  explicit TallyBuilder(FileTable& files) : files_(files) {}
  TallyBuilder(const TallyBuilder&) = delete;
  TallyBuilder& operator=(const TallyBuilder&) = delete;

  // Reads file1.dat and writes file2.dat. A missing file1.dat counts as an
  // empty download list (file2.dat is then empty); any other failure to open
  // or read it fails. An existing file1.dat must hold at least one item.
  void buildUniqueList();
  // Appends one "NAME",count record per distinct name to file3.dat, which is
  // created when missing. Runs buildUniqueList first when it has not run.
  void buildTally();
  // Whether buildUniqueList found a file1.dat, so there is one to delete.
  bool downloadListExisted() const { return downloadListExisted_; }

 private:
  // Adds one download of `name`; answers true when the name is new.
  bool countName(std::string name);

  FileTable& files_;
  bool built_ = false;
  bool downloadListExisted_ = false;
  // Distinct names in order of first appearance; a deque so that the views
  // held as keys of index_ stay valid as names are added.
  std::deque<std::string> names_;
  std::vector<Count> counts_;  // counts_[i] belongs to names_[i]
  std::unordered_map<std::string_view, std::size_t> index_;
};

}  // namespace qtally

#endif  // QTALLY_TALLY_TALLY_BUILDER_H_
