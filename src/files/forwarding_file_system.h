#ifndef QTALLY_FILES_FORWARDING_FILE_SYSTEM_H_
#define QTALLY_FILES_FORWARDING_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "files/file_system.h"

namespace qtally {

// Passes every call on to another file system. A file system that changes
// only some calls of another one derives from this and overrides those
// alone; every call it leaves, and every call added to FileSystem later,
// goes on to the inner one unchanged.
class ForwardingFileSystem : public FileSystem {
 public:
  // REQUIRES: `inner` outlives this file system.
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

  FileSystem& inner() const { return inner_; }

  int open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override {
    return inner_.open(path, mode, file);
  }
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
  int probeWrite(const std::string& path, ProbeStep* step) override {
    return inner_.probeWrite(path, step);
  }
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

// Passes every call on to another open file, which it owns; the files of a
// forwarding file system that change only some calls derive from this.
class ForwardingFile : public File {
 public:
  explicit ForwardingFile(std::unique_ptr<File> inner) : inner_(std::move(inner)) {}

  File& inner() const { return *inner_; }

  IoResult read(char* data, std::size_t size) override { return inner_->read(data, size); }
  IoResult readAt(std::uint64_t offset, char* data, std::size_t size) override {
    return inner_->readAt(offset, data, size);
  }
  IoResult write(const char* data, std::size_t size) override { return inner_->write(data, size); }
  int seek(std::uint64_t offset) override { return inner_->seek(offset); }
  int size(std::uint64_t* size) override { return inner_->size(size); }
  int sync() override { return inner_->sync(); }
  int close() override { return inner_->close(); }

 private:
  std::unique_ptr<File> inner_;
};

}  // namespace qtally

#endif  // QTALLY_FILES_FORWARDING_FILE_SYSTEM_H_
