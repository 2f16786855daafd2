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
  // Writes all `size` bytes at the current position, or fails.
  virtual IoResult write(const char* data, std::size_t size) = 0;
  // Moves the position to `offset` bytes from the start.
  virtual int seek(std::uint64_t offset) = 0;
  // The file's current size in bytes.
  virtual int size(std::uint64_t* size) = 0;
  // Releases the file. REQUIRES: called once; no other call afterwards.
  virtual int close() = 0;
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
  // name. When `target` exists the new
  // file gets its permission bits. Returns 0 or an errno.
  virtual int createSibling(const std::string& target, std::string* path,
                            std::unique_ptr<File>* file) = 0;
  // Removes the file `path`. Returns 0 or an errno.
  virtual int remove(const std::string& path) = 0;
  // What `path` names, following links; kMissing also when it cannot be told.
  virtual FileKind kind(const std::string& path) = 0;
  // Renames `from` over `to`, replacing `to` in one step. Returns 0 or an errno.
  virtual int rename(const std::string& from, const std::string& to) = 0;
};

}  // namespace qtally

#endif  // QTALLY_FILES_FILE_SYSTEM_H_
