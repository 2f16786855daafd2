#ifndef QTALLY_FILES_FILE_SYSTEM_H_
#define QTALLY_FILES_FILE_SYSTEM_H_

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qtally {

// Result of a read or write: the number of bytes moved, and 0 or an errno.
struct IoResult {
  std::size_t bytes = 0;
  int error = 0;
};

// One open file. Calls return 0 or an errno value; none throws.
class File {
 public:
  virtual ~File() = default;

  // Reads up to `size` bytes at the current position; 0 bytes means the end.
  virtual IoResult read(char* data, std::size_t size) = 0;
  // Reads up to `size` bytes from `offset` bytes after the start, leaving
  // the current position as it is; 0 bytes means the end. Several threads
  // may read a file open for reading this way at once.
  virtual IoResult readAt(std::uint64_t offset, char* data, std::size_t size) = 0;
  // Writes all `size` bytes at the current position, or fails.
  virtual IoResult write(const char* data, std::size_t size) = 0;
  // Moves the position to `offset` bytes from the start.
  virtual int seek(std::uint64_t offset) = 0;
  // The file's current size in bytes.
  virtual int size(std::uint64_t* size) = 0;
  // Writes what has been written to the file out to the disk, so that its
  // bytes survive a power cut (fsync). A device or pipe may answer EINVAL or
  // ENOTSUP.
  virtual int sync() = 0;
  // Releases the file. REQUIRES: called once; no other call afterwards.
  virtual int close() = 0;
};

// What tells a file apart however it is named: the device it lies on and its
// number there (device and inode), and how many names (hard links) it has.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t links = 0;
};

// Whether two identities are one file: the same device and number.
inline bool sameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

// An exclusive lock on a file, held until this object is destroyed or the
// process ends in any way (a killed process releases it too).
class FileLock {
 public:
  virtual ~FileLock() = default;
};

enum class FileKind {
  kMissing,
  kRegular,
  kDirectory,
  kOther,  // a device, a pipe or anything else that is not a plain file
};

enum class OpenMode {
  kRead,    // must exist; read only
  kWrite,   // created or emptied; write only
  kUpdate,  // created when missing, never emptied; read and write
};

// The step of writing a file that a probe of it (FileSystem::probeWrite)
// finds would fail.
enum class ProbeStep {
  kOpen,    // opening it for writing, or creating it
  kWrite,   // writing to it (a device that takes no bytes)
  kRemove,  // removing it from its directory, or renaming another over it
};

// The suffix of the name of the file that createSibling makes beside its
// target: a replacement is written there, then renamed over the target.
inline constexpr std::string_view kTemporarySuffix = ".qtally-new";

// What createSibling answers when the file it replaces has an owner or group
// that the process may not give the new file: no errno, so that the caller
// can tell it from a failure and write the file in place instead.
inline constexpr int kOwnerNotKept = -1;

// Whether `name` is a name that createSibling gives for a target named
// `targetName` (both without their directory): the target's name, a dot, a
// tag, and kTemporarySuffix (or the target's name and kTemporarySuffix alone,
// as earlier versions made it).
inline bool isSiblingName(std::string_view targetName, std::string_view name) {
  return name.size() >= targetName.size() + kTemporarySuffix.size() &&
         name.substr(0, targetName.size()) == targetName &&
         name.substr(targetName.size(), 1) == "." && name.ends_with(kTemporarySuffix);
}

// A file that createSibling made and nothing renamed or removed: what a run
// killed outright leaves beside its target.
struct Sibling {
  std::string path;             // as createSibling gave it
  std::int64_t ageSeconds = 0;  // since it was last written, by the machine's clock
};

// Every file operation of the program goes through this interface, so that
// tests can run whole programs in memory and make any one operation fail.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens `path`; on success sets `*file` and returns 0, else an errno.
  virtual int open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) = 0;
  // Creates a new empty file for writing beside `target` (in the same
  // directory) under a name of its own, `target`, a dot, a tag that no other
  // run at the same time takes, and kTemporarySuffix, and sets `*path` to it.
  // The file is created exclusively: whatever is at a name already (a file a
  // killed run left, a symbolic link, a directory) is never opened, followed
  // or emptied, and the next tag is tried. When `target` exists the new file
  // gets its permission bits, owner and group; where the process may not give
  // it that owner or group, nothing is created and kOwnerNotKept comes back.
  // Returns 0, kOwnerNotKept or an errno. A file system of the machine keeps
  // the name until the file is renamed or removed, so that a run ended by a
  // signal can remove it.
  virtual int createSibling(const std::string& target, std::string* path,
                            std::unique_ptr<File>* file) = 0;
  // Sets `*found` to the files beside `target` that createSibling made for
  // it (a name isSiblingName takes) and that are still there, by name.
  // Returns 0 or an errno; ENOENT when the directory is missing.
  virtual int findSiblings(const std::string& target, std::vector<Sibling>* found) = 0;
  // Writes the directory that holds `path` out to the disk, so that a file
  // created or renamed to `path` keeps that name through a power cut.
  // Returns 0 or an errno; EINVAL, ENOTSUP or EROFS where the file system
  // cannot sync a directory.
  virtual int syncDirectoryOf(const std::string& path) = 0;
  // Removes the file `path`. Returns 0 or an errno.
  virtual int remove(const std::string& path) = 0;
  // What `path` names, following links; kMissing also when it cannot be told.
  virtual FileKind kind(const std::string& path) = 0;
  // Whether `path` could be opened for writing as open(kWrite) opens it
  // (created when missing, else emptied), written, and then removed from its
  // directory or renamed over, told without creating, emptying, writing or
  // removing anything: 0, or the errno of the first step that would fail,
  // with that step in `*step`. A device or pipe is opened without waiting and
  // given a write of no bytes, which one that refuses every write (a full
  // one) refuses too; it is never removed. ENOTSUP, and no step, where this
  // file system cannot tell.
  virtual int probeWrite(const std::string& path, ProbeStep* step) {
    (void)path;
    (void)step;
    return ENOTSUP;
  }
  // Renames `from` over `to`, replacing `to` in one step. Returns 0 or an errno.
  // A symbolic link at `to` is itself replaced, not the file it names.
  virtual int rename(const std::string& from, const std::string& to) = 0;

  // Takes an exclusive lock on the existing file `path` without waiting and
  // sets `*lock`. Returns 0; EWOULDBLOCK when the file is locked already (by
  // another process, or through another lock of this one); ENOENT when it
  // does not exist; or another errno. The lock creates nothing, changes
  // nothing in the file and keeps out only others who lock it too.
  virtual int tryLock(const std::string& path, std::unique_ptr<FileLock>* lock) = 0;
  // Lets `milliseconds` pass, as the wait between two tries of a lock. Never
  // fails.
  virtual void pause(int milliseconds) = 0;
  // Sets `*identity` to that of the file `path` names, following symbolic
  // links. Returns 0; ENOENT when no file is there (a dangling link
  // included); ENOTSUP where the file system keeps no identity of files; or
  // another errno.
  virtual int identify(const std::string& path, FileIdentity* identity) = 0;
  // Sets `*resolved` to the path of what `path` finally names: while the
  // last name of the path is a symbolic link, its target takes its place (a
  // relative target is taken from the link's own directory). A path that is
  // no link, or names nothing, comes back unchanged, so a dangling link
  // resolves to the missing file it points to. Returns 0, ELOOP for a chain
  // of links that does not end, or another errno.
  virtual int resolveLinks(const std::string& path, std::string* resolved) = 0;
  // Sets `*path` to the absolute path of the current directory. Returns 0 or
  // an errno.
  virtual int currentDirectory(std::string* path) = 0;
};

}  // namespace qtally

#endif  // QTALLY_FILES_FILE_SYSTEM_H_
