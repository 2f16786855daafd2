#ifndef QTALLY_FILES_FILE_SYSTEM_H_
#define QTALLY_FILES_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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

// The suffix of the name of the file that createSibling makes beside its
// target: a replacement is written there, then renamed over the target.
inline constexpr std::string_view kTemporarySuffix = ".qtally-new";

// Every file operation of the program goes through this interface, so that
// tests can run whole programs in memory and make any one operation fail.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens `path`; on success sets `*file` and returns 0, else an errno.
  virtual int open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) = 0;
  // Creates a new empty file for writing beside `target` (in the same
  // directory), named `target` and kTemporarySuffix, and sets `*path` to its
  // name. When `target` exists the new file gets its permission bits.
  // Returns 0 or an errno. A file system of the machine keeps the name until
  // the file is renamed or removed, so that a run ended by a signal can
  // remove it.
  virtual int createSibling(const std::string& target, std::string* path,
                            std::unique_ptr<File>* file) = 0;
  // Removes the file `path`. Returns 0 or an errno.
  virtual int remove(const std::string& path) = 0;
  // What `path` names, following links; kMissing also when it cannot be told.
  virtual FileKind kind(const std::string& path) = 0;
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
