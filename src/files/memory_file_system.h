#ifndef QTALLY_FILES_MEMORY_FILE_SYSTEM_H_
#define QTALLY_FILES_MEMORY_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"

namespace qtally {

// A file system held in memory, for tests and fuzzing. Paths are plain
// strings; a path with a '/' needs its directory, made with addDirectory.
// A name may be a symbolic link (addSymlink), followed where the system
// follows one: by open, kind, createSibling's permission bits, tryLock and
// identify, but not by rename or remove, which act on the link itself; only
// the last name of a path is a link. Several names may share one file
// (addHardLink). Every operation is logged as "<operation> <path>"
// (open-read, open-write, open-update, create-sibling, find-siblings, read,
// write, seek, size, sync, close, sync-directory, remove, rename, lock,
// identify, resolve, probe-write); any one of them can be made to fail with a
// chosen errno (a probe then fails at its open step). Files have an owner and group, and the
// process one of its own (runAs), which createSibling gives a new file where it may.
//
// Crash mode keeps, beside the files, what a disk would hold after a power
// cut: the files and names added before the run are on the disk; a name
// created, renamed or removed since stands there once the directory that
// holds it is synced (syncDirectoryOf), and the changes of names reach the
// disk in the order they were made; a file's bytes are there as far as they
// were synced (File::sync). crashAfter stops the machine after a given
// operation, and crashStates tells the states the disk may come back in. pause is logged as "pause
// <ms>" and never fails; the time it lets pass is counted (pausedMilliseconds), and the lock of
// another run (holdLockElsewhere) ends when enough has passed.
class MemoryFileSystem : public FileSystem {
 public:
  MemoryFileSystem() = default;
  MemoryFileSystem(const MemoryFileSystem&) = delete;
  MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

  // The owner and group of a file, as numbers.
  struct Owner {
    unsigned user = 0;
    unsigned group = 0;
    bool operator==(const Owner&) const = default;
  };
  // What a disk may hold after a power cut: each file's path and bytes.
  using DiskState = std::map<std::string, std::string>;

  void addFile(const std::string& path, std::string contents, unsigned permissions = 0644);
  void addDirectory(const std::string& path);
  // Makes `path` a symbolic link to `target` (which need not exist).
  void addSymlink(const std::string& path, std::string target);
  // Gives the file `existing` the further name `path`.
  // REQUIRES: `existing` is a file.
  void addHardLink(const std::string& path, const std::string& existing);
  // The target of the symbolic link `path`, or nothing when it is no link.
  std::optional<std::string> linkTarget(const std::string& path) const;
  // Another run holds the lock on the file `path` names until `milliseconds`
  // of pauses have passed; a negative time holds it for ever.
  void holdLockElsewhere(const std::string& path, int milliseconds);
  std::int64_t pausedMilliseconds() const { return paused_; }
  // Whether a lock taken through this file system is held on `path`.
  bool locked(const std::string& path) const;
  // The contents of the file `path` names (following links), or nothing
  // when no such file exists.
  std::optional<std::string> contents(const std::string& path) const;
  std::optional<unsigned> permissions(const std::string& path) const;
  std::optional<Owner> owner(const std::string& path) const;
  void setOwner(const std::string& path, Owner owner);
  // The process runs as `owner`; `mayChangeOwner` says whether it may give a
  // file another owner or group (as root may). At first: user 0, group 0,
  // and it may.
  void runAs(Owner owner, bool mayChangeOwner) {
    processOwner_ = owner;
    mayChangeOwner_ = mayChangeOwner;
  }
  // The machine's clock, in seconds, by which files are stamped when written
  // and their age is told (findSiblings). At first 0.
  void setNow(std::int64_t seconds) { now_ = seconds; }
  bool exists(const std::string& path) const { return files_.count(path) > 0; }
  // The names of all files, in order (symbolic links are not files).
  std::vector<std::string> fileNames() const;

  // Makes operation number `n` (1-based, counted over the whole log) fail
  // with `error`. Only one such fault is armed at a time.
  void failOperation(std::size_t n, int error);
  // Makes every `operation` on `path` fail with `error` (path "" = any).
  void failOn(std::string operation, std::string path, int error);
  // Limits the bytes all files may hold together; a write past it fails
  // with ENOSPC after writing what fits.
  void setCapacity(std::size_t bytes) { capacity_ = bytes; }

  // The machine stops after operation `n` (1-based, over the whole log):
  // every later operation fails with EIO and changes nothing.
  void crashAfter(std::size_t n) { crashAfter_ = n; }
  // Every state the disk may come back in if the power went now, each once:
  // of the changes of names not yet synced, any first few stand (none, one,
  // ..., all); and every file whose latest bytes were not synced comes back
  // with the bytes it last synced (none for a file never synced), with the
  // first half of its latest bytes, or as NUL bytes of its latest length,
  // all such files alike in one state. The worst a file system may do,
  // short of losing what was synced.
  std::vector<DiskState> crashStates() const;

  const std::vector<std::string>& operations() const { return log_; }
  std::size_t operationCount() const { return log_.size(); }

  int open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override;
  // The tag is a count over this file system's life, passing over every
  // name already there.
  int createSibling(const std::string& target, std::string* path,
                    std::unique_ptr<File>* file) override;
  int findSiblings(const std::string& target, std::vector<Sibling>* found) override;
  int syncDirectoryOf(const std::string& path) override;
  int remove(const std::string& path) override;
  FileKind kind(const std::string& path) override;
  int probeWrite(const std::string& path, ProbeStep* step) override;
  int rename(const std::string& from, const std::string& to) override;
  int tryLock(const std::string& path, std::unique_ptr<FileLock>* lock) override;
  void pause(int milliseconds) override;
  int identify(const std::string& path, FileIdentity* identity) override;
  int resolveLinks(const std::string& path, std::string* resolved) override;
  int currentDirectory(std::string* path) override;

 private:
  class MemoryFile;
  class MemoryLock;
  struct Node {
    std::string data;
    std::string synced;  // the bytes on the disk, in crash mode
    unsigned permissions = 0644;
    std::uint64_t inode = 0;
    Owner owner;
    std::int64_t modified = 0;
  };
  // One change of the names of files, made whole or not at all: each name
  // given the node (nothing: the name removed).
  using NameChange = std::vector<std::pair<std::string, std::shared_ptr<Node>>>;
  struct Rule {
    std::string operation;
    std::string path;
    int error;
  };

  // Logs the operation and returns the errno it is to fail with, or 0.
  // Threads that read a file by position at once may call it together.
  int record(std::string_view operation, const std::string& path);
  bool directoryExists(const std::string& path) const;
  std::size_t totalBytes() const;
  std::shared_ptr<Node> makeNode();
  // Notes a change of names, not yet on the disk.
  void changeNames(NameChange change) { unsynced_.push_back(std::move(change)); }
  // What `path` finally names through symbolic links, or nothing for a loop.
  std::optional<std::string> follow(const std::string& path) const;
  // Whether the lock of another run on `path` (a followed path) still holds.
  bool heldElsewhere(const std::string& path) const;

  std::map<std::string, std::shared_ptr<Node>> files_;
  std::set<std::string> directories_;
  std::map<std::string, std::string> symlinks_;
  std::map<std::string, int> locks_;           // followed path: locks held here
  std::map<std::string, int> locksElsewhere_;  // followed path: until when
  std::int64_t paused_ = 0;
  std::uint64_t nextInode_ = 1;
  std::string currentDirectory_ = "/board";
  std::mutex recordLock_;  // for log_
  std::vector<std::string> log_;
  std::vector<Rule> rules_;
  std::size_t faultAt_ = 0;
  int faultError_ = 0;
  std::optional<std::size_t> capacity_;
  unsigned siblingCount_ = 0;
  Owner processOwner_;
  bool mayChangeOwner_ = true;
  std::int64_t now_ = 0;
  std::size_t crashAfter_ = 0;
  std::map<std::string, std::shared_ptr<Node>> onDisk_;  // the names on the disk
  std::vector<NameChange> unsynced_;                     // in the order made
};

}  // namespace qtally

#endif  // QTALLY_FILES_MEMORY_FILE_SYSTEM_H_
