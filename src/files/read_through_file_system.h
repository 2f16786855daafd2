#ifndef QTALLY_FILES_READ_THROUGH_FILE_SYSTEM_H_
#define QTALLY_FILES_READ_THROUGH_FILE_SYSTEM_H_

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "files/memory_file_system.h"

namespace qtally {

// A file system held in memory, except that the paths named when it is made
// are read from another file system (and asked about there). Nothing else
// reaches that one: every file created, written, renamed or removed lives in
// memory only, so a whole run can be made on real input without touching a
// file on disk.
class ReadThroughFileSystem : public FileSystem {
 public:
  // REQUIRES: `inner` outlives this file system.
  ReadThroughFileSystem(FileSystem& inner, std::set<std::string> readPaths)
      : inner_(inner), readPaths_(std::move(readPaths)) {}

  MemoryFileSystem& memory() { return memory_; }

  int open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override;
  int createSibling(const std::string& target, std::string* path,
                    std::unique_ptr<File>* file) override;
  int findSiblings(const std::string& target, std::vector<Sibling>* found) override;
  int syncDirectoryOf(const std::string& path) override;
  int remove(const std::string& path) override;
  FileKind kind(const std::string& path) override;
  int probeWrite(const std::string& path, ProbeStep* step) override;
  int rename(const std::string& from, const std::string& to) override;
  int tryLock(const std::string& path, std::unique_ptr<FileLock>* lock) override;
  void pause(int milliseconds) override { memory_.pause(milliseconds); }
  int identify(const std::string& path, FileIdentity* identity) override;
  int resolveLinks(const std::string& path, std::string* resolved) override;
  int currentDirectory(std::string* path) override { return inner_.currentDirectory(path); }

 private:
  bool readThrough(const std::string& path) const { return readPaths_.count(path) > 0; }

  FileSystem& inner_;
  std::set<std::string> readPaths_;
  MemoryFileSystem memory_;
};

}  // namespace qtally

#endif  // QTALLY_FILES_READ_THROUGH_FILE_SYSTEM_H_
