#ifndef QTALLY_FILES_FILE_TABLE_H_
#define QTALLY_FILES_FILE_TABLE_H_

#include <map>
#include <optional>
#include <set>
#include <string>

#include "base/failure.h"

namespace qtally {

class FileSystem;

// The files of one run: the file system they live on and which paths are open
// through a reader or writer, since a file open in this run may not be opened
// for writing or deleted. Readers and writers left open when a failure ends
// the run are closed, with their buffered output written, as they are
// destroyed; a failure met then is kept here for the run driver.
class FileTable {
 public:
  explicit FileTable(FileSystem& fs) : fs_(fs) {}
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  FileSystem& fileSystem() { return fs_; }

  bool isOpen(const std::string& path) const { return open_.count(path) > 0; }
  void markOpen(const std::string& path) { open_.insert(path); }
  void markClosed(const std::string& path) {
    if (auto it = open_.find(path); it != open_.end()) open_.erase(it);
  }
  bool anyOpen() const { return !open_.empty(); }

  // How messages name the file `path`: as given by nameFile, such as "the
  // callers log 'CALLERS.LOG' (qtally.cfg line 3)", else the path in single
  // quotes.
  std::string describe(const std::string& path) const;
  void nameFile(const std::string& path, std::string description) {
    names_[path] = std::move(description);
  }

  // Keeps the first failure met while closing a file outside the normal flow.
  void noteCloseFailure(Failure failure) {
    if (!closeFailure_) closeFailure_ = std::move(failure);
  }
  std::optional<Failure> takeCloseFailure() {
    std::optional<Failure> f = std::move(closeFailure_);
    closeFailure_.reset();
    return f;
  }

 private:
  FileSystem& fs_;
  std::multiset<std::string> open_;
  std::map<std::string, std::string> names_;
  std::optional<Failure> closeFailure_;
};

// Deletes the file `path`. Fails when it does not exist, is open in this run
// or cannot be removed ("cannot delete 'PATH': reason").
void deleteFile(FileTable& files, const std::string& path);

}  // namespace qtally

#endif  // QTALLY_FILES_FILE_TABLE_H_
