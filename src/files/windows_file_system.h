#ifndef QTALLY_FILES_WINDOWS_FILE_SYSTEM_H_
#define QTALLY_FILES_WINDOWS_FILE_SYSTEM_H_

#include <memory>
#include <string>
#include <vector>

#include "files/file_system.h"

namespace qtally {

// The real file system of a Windows machine, on Win32 handles.
//
// Paths are bytes in the board's code page, the OEM code page of the
// machine; they are turned into UTF-16 with it for the wide-character calls.
// Every failure is given as the errno value that the same failure has on
// Linux, so that a message reads the same on both.
//
// A file opened for reading lets others read, write and delete it meanwhile:
// the board's own software goes on appending to its callers log while qtally
// reads it.
class WindowsFileSystem : public FileSystem {
 public:
  // How long rename() tries again by default while the file it is to
  // replace is in use (a node showing the bulletin to a caller).
  static constexpr unsigned kReplaceRetryMilliseconds = 10000;

  explicit WindowsFileSystem(unsigned replaceRetryMilliseconds = kReplaceRetryMilliseconds)
      : replaceRetryMilliseconds_(replaceRetryMilliseconds) {}

  int open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override;
  // CREATE_NEW under a tag of the process's id and a count. Owners are left
  // as Windows gives them; the attributes go over at the rename.
  int createSibling(const std::string& target, std::string* path,
                    std::unique_ptr<File>* file) override;
  // FindFirstFileW over the target's folder; the age from the last write.
  int findSiblings(const std::string& target, std::vector<Sibling>* found) override;
  // Nothing to do: rename() writes its move through to the disk.
  int syncDirectoryOf(const std::string& path) override;
  // Removes a read-only file too, as unlink does on Linux.
  int remove(const std::string& path) override;
  // A device (NUL, CON, COM1) is kOther.
  FileKind kind(const std::string& path) override;
  int probeWrite(const std::string& path, ProbeStep* step) override;
  // MoveFileExW in one step, written through to the disk. A replaced file
  // that is read-only, hidden or system hands those attributes on to the new
  // one; the read-only attribute is lifted for the move and comes back with
  // the new file, so the next run can replace it again. While `to` is open in
  // another program the move is tried again for the retry time given. A
  // symbolic link at `to` is itself replaced.
  int rename(const std::string& from, const std::string& to) override;
  // LockFileEx on a handle of its own, exclusive, on one byte far past the
  // end of any file: Windows locks are mandatory, and a lock on the bytes
  // themselves would keep this run and the board from reading the file.
  int tryLock(const std::string& path, std::unique_ptr<FileLock>* lock) override;
  void pause(int milliseconds) override;
  // The volume's serial number, the file's index on it and its count of
  // names, from GetFileInformationByHandle.
  int identify(const std::string& path, FileIdentity* identity) override;
  // A symbolic link is resolved by Windows itself (GetFinalPathNameByHandleW,
  // every link of the chain and of the folders on the way) to the absolute
  // path of the file; a dangling one by reading its target, one link at a
  // time, as every chain is on Windows XP, which lacks that call. Only
  // symbolic links count: a junction or another reparse point is taken as
  // it stands.
  int resolveLinks(const std::string& path, std::string* resolved) override;
  int currentDirectory(std::string* path) override;

  // Removes the file the latest createSibling made, unless it has been
  // renamed or removed since: for a run that Ctrl-C ends, so that no
  // half-written replacement stays. Safe in the console's control handler.
  static void removeUnfinishedSibling();

 private:
  unsigned replaceRetryMilliseconds_;
};

// The errno value for a Win32 error code (GetLastError()); EIO for one
// that has no counterpart.
int errnoForWindowsError(unsigned long error);

// `path`, bytes in the OEM code page, as UTF-16.
std::wstring widePath(const std::string& path);

// `path` in the OEM code page; EILSEQ when it has a character that the code
// page lacks.
int oemPath(const std::wstring& path, std::string* bytes);

}  // namespace qtally

#endif  // QTALLY_FILES_WINDOWS_FILE_SYSTEM_H_
