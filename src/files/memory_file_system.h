#ifndef QTALLY_FILES_MEMORY_FILE_SYSTEM_H_
#define QTALLY_FILES_MEMORY_FILE_SYSTEM_H_

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"

namespace qtally {

// A file system held in memory, for tests and fuzzing. Paths are plain
// strings; a path with a '/' needs its directory, made with addDirectory.
// Every operation is logged as "<operation> <path>" (open-read, open-write,
// open-update, create-sibling, read, write, seek, size, close, remove,
// rename); any one of them can be made to fail with a chosen errno.
class MemoryFileSystem : public FileSystem {
 public:
  MemoryFileSystem() = default;
  MemoryFileSystem(const MemoryFileSystem&) = delete;
  MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

  void addFile(const std::string& path, std::string contents, unsigned permissions = 0644);
  void addDirectory(const std::string& path);
  // The contents of `path`, or nothing when no such file exists.
  std::optional<std::string> contents(const std::string& path) const;
  std::optional<unsigned> permissions(const std::string& path) const;
  bool exists(const std::string& path) const { return files_.count(path) > 0; }
  // The names of all files, in order.
  std::vector<std::string> fileNames() const;

  // Makes operation number `n` (1-based, counted over the whole log) fail
  // with `error`. Only one such fault is armed at a time.
  void failOperation(std::size_t n, int error);
  // Makes every `operation` on `path` fail with `error` (path "" = any).
  void failOn(std::string operation, std::string path, int error);
  // Limits the bytes all files may hold together; a write past it fails
  // with ENOSPC after writing what fits.
  void setCapacity(std::size_t bytes) { capacity_ = bytes; }

  const std::vector<std::string>& operations() const { return log_; }
  std::size_t operationCount() const { return log_.size(); }

  int open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override;
  int createSibling(const std::string& target, std::string* path,
                    std::unique_ptr<File>* file) override;
  int remove(const std::string& path) override;
  FileKind kind(const std::string& path) override;
  int rename(const std::string& from, const std::string& to) override;

 private:
  class MemoryFile;
  struct Node {
    std::string data;
    unsigned permissions = 0644;
  };
  struct Rule {
    std::string operation;
    std::string path;
    int error;
  };

  // Logs the operation and returns the errno it is to fail with, or 0.
  int record(std::string_view operation, const std::string& path);
  bool directoryExists(const std::string& path) const;
  std::size_t totalBytes() const;

  std::map<std::string, std::shared_ptr<Node>> files_;
  std::set<std::string> directories_;
  std::vector<std::string> log_;
  std::vector<Rule> rules_;
  std::size_t faultAt_ = 0;
  int faultError_ = 0;
  std::optional<std::size_t> capacity_;
};

}  // namespace qtally

#endif  // QTALLY_FILES_MEMORY_FILE_SYSTEM_H_
