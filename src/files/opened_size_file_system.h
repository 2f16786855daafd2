#ifndef QTALLY_FILES_OPENED_SIZE_FILE_SYSTEM_H_
#define QTALLY_FILES_OPENED_SIZE_FILE_SYSTEM_H_

#include <memory>
#include <string>
#include <vector>

#include "files/file_system.h"

namespace qtally {

// Passes every call on to another file system, except that a file opened for
// reading is read only up to the size it had when it was opened: what another
// program appends meanwhile (a board still writing its callers log) is left
// for the next run, and a file that never stops growing cannot keep a read
// from ending. A file whose size cannot be taken cannot be opened for reading.
class OpenedSizeFileSystem : public FileSystem {
 public:
  // REQUIRES: `inner` outlives this file system.
  explicit OpenedSizeFileSystem(FileSystem& inner) : inner_(inner) {}

  int open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override;
  int createSibling(const std::string& target, std::string* path,
                    std::unique_ptr<File>* file) override {
    return inner_.createSibling(target, path, file);
  }
  int findSiblings(const std::string& target, std::vector<Sibling>* found) override {
    return inner_.findSiblings(target, found);
  }
  int syncDirectoryOf(const std::string& path) override { return inner_.syncDirectoryOf(path); }
  int remove(const std::string& path) override { return inner_.remove(path); }
  FileKind kind(const std::string& path) override { return inner_.kind(path); }
  int rename(const std::string& from, const std::string& to) override {
    return inner_.rename(from, to);
  }
  int tryLock(const std::string& path, std::unique_ptr<FileLock>* lock) override {
    return inner_.tryLock(path, lock);
  }
  void pause(int milliseconds) override { inner_.pause(milliseconds); }
  int identify(const std::string& path, FileIdentity* identity) override {
    return inner_.identify(path, identity);
  }
  int resolveLinks(const std::string& path, std::string* resolved) override {
    return inner_.resolveLinks(path, resolved);
  }
  int currentDirectory(std::string* path) override { return inner_.currentDirectory(path); }

 private:
  FileSystem& inner_;
};

}  // namespace qtally

#endif  // QTALLY_FILES_OPENED_SIZE_FILE_SYSTEM_H_
