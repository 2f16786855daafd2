#ifndef QTALLY_FILES_POSIX_FILE_SYSTEM_H_
#define QTALLY_FILES_POSIX_FILE_SYSTEM_H_

#include <memory>
#include <string>
#include <vector>

#include "files/file_system.h"

namespace qtally {

// The real file system of the machine.
class PosixFileSystem : public FileSystem {
 public:
  int open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override;
  // The tag is the process's id and a count: two runs at once never make one
  // name, and a leftover of a dead process of the same id is passed over.
  // Signals that end a run are held off while the file is made and noted, so
  // that none comes between and leaves it.
  int createSibling(const std::string& target, std::string* path,
                    std::unique_ptr<File>* file) override;
  int findSiblings(const std::string& target, std::vector<Sibling>* found) override;
  int syncDirectoryOf(const std::string& path) override;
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
  // The name of try `attempt` (from 0) at a new file beside `target`.
  // Apart so that a test can know the names and put something in the way.
  virtual std::string siblingName(const std::string& target, unsigned attempt);
  // Gives the open file `fd` the permission bits `mode` (fchmod), and the
  // owner and group `owner`, `group` (fchown); return 0 or an errno. Apart so
  // that a test can make them fail, which a file on a disk does not do for
  // root.
  virtual int changeMode(int fd, unsigned mode);
  virtual int changeOwner(int fd, unsigned owner, unsigned group);
};

}  // namespace qtally

#endif  // QTALLY_FILES_POSIX_FILE_SYSTEM_H_
