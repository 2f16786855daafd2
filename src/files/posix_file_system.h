#ifndef QTALLY_FILES_POSIX_FILE_SYSTEM_H_
#define QTALLY_FILES_POSIX_FILE_SYSTEM_H_

#include <memory>
#include <string>

#include "files/file_system.h"

namespace qtally {

// The real file system of the machine.
class PosixFileSystem : public FileSystem {
 public:
  int open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override;
  int createSibling(const std::string& target, std::string* path,
                    std::unique_ptr<File>* file) override;
  int remove(const std::string& path) override;
  FileKind kind(const std::string& path) override;
  int probeWrite(const std::string& path, ProbeStep* step) override;
  int rename(const std::string& from, const std::string& to) override;
  // flock(2) on a descriptor of its own, closed on exec.
  int tryLock(const std::string& path, std::unique_ptr<FileLock>* lock) override;
  void pause(int milliseconds) override;
  int identify(const std::string& path, FileIdentity* identity) override;
  int resolveLinks(const std::string& path, std::string* resolved) override;
  int currentDirectory(std::string* path) override;

  // Removes the file the latest createSibling made, unless it has been
  // renamed or removed since. Async-signal-safe: for a run that a signal
  // ends, so that no half-written replacement stays.
  static void removeUnfinishedSibling();

 protected:
  // Gives `path` the permission bits `mode` (chmod); returns 0 or an errno.
  // Apart so that a test can make it fail, which a file on a disk does not
  // do for root.
  virtual int changeMode(const std::string& path, unsigned mode);
};

}  // namespace qtally

#endif  // QTALLY_FILES_POSIX_FILE_SYSTEM_H_
