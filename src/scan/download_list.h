#ifndef QTALLY_SCAN_DOWNLOAD_LIST_H_
#define QTALLY_SCAN_DOWNLOAD_LIST_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/number_text.h"
#include "records/record_writer.h"

namespace qtally {

class FileTable;

// Takes the downloads of the day: shows each one's count and appends its
// name, when it has one, to file1.dat as a quoted record.
//
// The plain way does both as each download comes, and opens, appends to and
// closes the list for every name, since where appending starts depends on
// the file's last bytes each time. Holding back, the list takes the
// downloads in order and settles them all at once before the next read of
// the log, and at the end of the scan: a list that did not exist before its
// first name is opened then and stays open, and the names held go out in one
// write. So what is held never outgrows one buffer of the log, and every end
// of a run is the same either way, a failed one included: each name reaches
// the file before the read of the log after it, and when a write of the list
// fails, the counts shown are those up to the download whose name it failed
// on, as the plain way would have left them.
class DownloadList {
 public:
  // `show` shows a count; it must outlive the list. `showRun`, when not
  // null and not empty, shows instead a run of counts held back that rise
  // one by one (first, first + 1, ..., last, as Count adds) in one call; it
  // must outlive the list as well.
  DownloadList(FileTable& files, const std::function<void(Count)>& show, bool holdBack,
               const std::function<void(Count, Count)>* showRun = nullptr);

  // One download of the day: its count, and its name if it has one.
  void add(Count count, const std::optional<std::string>& name);
  // The same, given the name's record as appendRecord makes it; empty when
  // the download has no name.
  void add(Count count, std::string_view record);
  // Shows the counts held back and writes out their names.
  void settle();
  // Settles, and closes the list if it was opened.
  void close();

 private:
  struct Held {
    Count count;
    std::size_t begin;  // its record in records_, empty when it has no name
    std::size_t end;
    bool named() const { return end != begin; }
  };

  void showCount(Count count);
  // Opens the list, appends one name's record and closes it again.
  void appendAlone(std::string_view record);

  FileTable& files_;
  const std::function<void(Count)>& show_;
  const std::function<void(Count, Count)>* showRun_;
  bool holdBack_;
  std::string records_;     // the records of the names held back
  std::vector<Held> held_;  // the downloads held back, in order
  std::optional<RecordWriter> writer_;
};

}  // namespace qtally

#endif  // QTALLY_SCAN_DOWNLOAD_LIST_H_
