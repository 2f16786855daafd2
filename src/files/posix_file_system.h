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
  int rename(const std::string& from, const std::string& to) override;

 protected:
  // Gives `path` the permission bits `mode` (chmod); returns 0 or an errno.
  // Apart so that a test can make it fail, which a file on a disk does not
  // do for root.
  virtual int changeMode(const std::string& path, unsigned mode);
};

}  // namespace qtally

#endif  // QTALLY_FILES_POSIX_FILE_SYSTEM_H_
