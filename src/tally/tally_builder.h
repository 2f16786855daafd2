#ifndef QTALLY_TALLY_TALLY_BUILDER_H_
#define QTALLY_TALLY_TALLY_BUILDER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/number_text.h"

namespace qtally {

class FileTable;

// Turns the download list file1.dat (one "NAME" record per download) into
// the unique list file2.dat (each distinct name once, in order of first
// appearance) and the tally file file3.dat ("NAME",count per distinct name,
// in the same order). Names are taken as the record reader reads them and
// are equal only when their bytes and lengths are; the empty name is a
// name. The download list is read once, with the names counted in memory,
// so the cost grows with the list, not with its square.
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
  struct Entry {
    std::string name;
    Count count;
  };

  // Adds one download of `name`; answers true when the name is new.
  bool countName(std::string_view name);
  // The same, given the name's hash (hashOf).
  bool countName(std::string_view name, std::uint64_t hash);
  // Asks for the slot where a name of `hash` is looked for first.
  void prefetchSlot(std::uint64_t hash) const;
  // Doubles the slot table and places every entry anew.
  void grow();

  FileTable& files_;
  bool built_ = false;
  bool downloadListExisted_ = false;
  // Distinct names with their counts, in order of first appearance.
  std::vector<Entry> entries_;
  // An open-addressing index over entries_: 0 for a free slot, else the high
  // half of the name's hash above the entry's index + 1. Kept at most half
  // full, so a probe ends after a slot or two.
  std::vector<std::uint64_t> slots_;
};

}  // namespace qtally

#endif  // QTALLY_TALLY_TALLY_BUILDER_H_
