#ifndef QTALLY_FILES_OPENED_SIZE_FILE_SYSTEM_H_
#define QTALLY_FILES_OPENED_SIZE_FILE_SYSTEM_H_

#include <memory>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "files/forwarding_file_system.h"

namespace qtally {

// Passes every call on to another file system, except that a file opened for
// reading is read only up to the size it had when it was opened: what another
// program appends meanwhile (a board still writing its callers log) is left
// for the next run, and a file that never stops growing cannot keep a read
// from ending. A file whose size cannot be taken cannot be opened for reading.
class OpenedSizeFileSystem : public ForwardingFileSystem {
 public:
  // REQUIRES: `inner` outlives this file system.
  explicit OpenedSizeFileSystem(FileSystem& inner) : ForwardingFileSystem(inner) {}

  int open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override;
};

}  // namespace qtally

#endif  // QTALLY_FILES_OPENED_SIZE_FILE_SYSTEM_H_
