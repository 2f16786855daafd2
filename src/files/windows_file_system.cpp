#include "files/windows_file_system.h"

#include <windows.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace qtally {
namespace {

// Suffix of the file a replacement is written to before it is renamed over
// its target; it sits in the target's directory so the move stays on one
// volume.
constexpr char kSiblingSuffix[] = ".qtally-new";

// ReadFile and WriteFile move at most a DWORD of bytes per call; a gigabyte
// keeps each call well inside that.
constexpr DWORD kMaxTransfer = DWORD{1} << 30;

// The attributes a replacement hands on from the file it replaces.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// Others may read, write, rename and delete a file while qtally has it open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int lastErrno() { return errnoForWindowsError(GetLastError()); }

bool isDisk(HANDLE handle) { return GetFileType(handle) == FILE_TYPE_DISK; }

class WindowsFile : public File {
 public:
  explicit WindowsFile(HANDLE handle) : handle_(handle) {}
  ~WindowsFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  WindowsFile(const WindowsFile&) = delete;
  WindowsFile& operator=(const WindowsFile&) = delete;

  IoResult read(char* data, std::size_t size) override {
    const DWORD want = size < kMaxTransfer ? static_cast<DWORD>(size) : kMaxTransfer;
    DWORD got = 0;
    if (!ReadFile(handle_, data, want, &got, nullptr)) {
      const DWORD error = GetLastError();
      // The end of a file, or of a pipe whose writer has gone.
      if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return {0, 0};
      return {0, errnoForWindowsError(error)};
    }
    return {got, 0};
  }

  IoResult write(const char* data, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      const std::size_t left = size - done;
      const DWORD want = left < kMaxTransfer ? static_cast<DWORD>(left) : kMaxTransfer;
      DWORD put = 0;
      if (!WriteFile(handle_, data + done, want, &put, nullptr)) return {done, lastErrno()};
      // A write that moves nothing would loop for ever; the disk is full.
      if (put == 0) return {done, ENOSPC};
      done += put;
    }
    return {done, 0};
  }

  int seek(std::uint64_t offset) override {
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle_, position, nullptr, FILE_BEGIN)) return lastErrno();
    return 0;
  }

  int size(std::uint64_t* size) override {
    // A device has no size; like Linux, call it empty.
    if (!isDisk(handle_)) {
      *size = 0;
      return 0;
    }
    LARGE_INTEGER bytes;
    if (!GetFileSizeEx(handle_, &bytes)) return lastErrno();
    *size = static_cast<std::uint64_t>(bytes.QuadPart);
    return 0;
  }

  int close() override {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle)) return lastErrno();
    return 0;
  }

 private:
  HANDLE handle_;
};

bool isDirectory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// True when `path` names a device: NUL, CON, COM1, LPT1 and the others of
// DOS, in any directory and with any extension, or a \\.\ path. Windows
// gives each of them the full path \\.\NAME.
bool isDevice(const std::wstring& path) {
  wchar_t full[16];
  const DWORD length = GetFullPathNameW(path.c_str(), 16, full, nullptr);
  return length > 4 && length < 16 && std::wstring_view(full, 4) == L"\\\\.\\";
}

// Opens `path` with CreateFileW; on success sets `*handle` and returns 0,
// else an errno.
int openHandle(const std::string& path, DWORD access, DWORD share, DWORD disposition,
               HANDLE* handle) {
  if (path.empty()) return ENOENT;
  const std::wstring wide = widePath(path);
  *handle = CreateFileW(wide.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
  if (*handle != INVALID_HANDLE_VALUE) return 0;
  const DWORD error = GetLastError();
  // A directory opens as "access denied" on Windows; say what Linux says.
  if (error == ERROR_ACCESS_DENIED && isDirectory(wide)) return EISDIR;
  return errnoForWindowsError(error);
}

// Opens `path` for writing and empties it. OPEN_ALWAYS and SetEndOfFile,
// rather than CREATE_ALWAYS, which refuses a hidden or system file; a device
// is not emptied.
int openEmptied(const std::string& path, DWORD access, DWORD share, HANDLE* handle) {
  if (int error = openHandle(path, access, share, OPEN_ALWAYS, handle)) return error;
  if (isDisk(*handle) && !SetEndOfFile(*handle)) {
    const int error = lastErrno();
    CloseHandle(*handle);
    return error;
  }
  return 0;
}

// Hands an opened handle to `*file`; the error as it came.
int wrap(int error, const HANDLE* handle, std::unique_ptr<File>* file) {
  if (error == 0) *file = std::make_unique<WindowsFile>(*handle);
  return error;
}

}  // namespace

int errnoForWindowsError(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_CANT_RESOLVE_FILENAME:
      return ELOOP;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_NEGATIVE_SEEK:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_BUSY:
      return EBUSY;
    default:
      // ERROR_NOT_READY, ERROR_CRC, ERROR_READ_FAULT, ERROR_WRITE_FAULT,
      // ERROR_GEN_FAILURE, ERROR_IO_DEVICE and whatever else a failing disk
      // or network answers.
      return EIO;
  }
}

std::wstring widePath(const std::string& path) {
  if (path.empty()) return {};
  const int bytes = static_cast<int>(path.size());
  const int length = MultiByteToWideChar(CP_OEMCP, 0, path.data(), bytes, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_OEMCP, 0, path.data(), bytes, wide.data(), length);
  return wide;
}

int WindowsFileSystem::open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) {
  // A file being written lets others read it (and delete it, as Linux
  // would), not write it.
  constexpr DWORD kShareWhileWriting = FILE_SHARE_READ | FILE_SHARE_DELETE;
  HANDLE handle = INVALID_HANDLE_VALUE;
  switch (mode) {
    case OpenMode::kRead:
      return wrap(openHandle(path, GENERIC_READ, kShareAll, OPEN_EXISTING, &handle), &handle, file);
    case OpenMode::kWrite:
      return wrap(openEmptied(path, GENERIC_WRITE, kShareWhileWriting, &handle), &handle, file);
    case OpenMode::kUpdate:
      return wrap(
          openHandle(path, GENERIC_READ | GENERIC_WRITE, kShareWhileWriting, OPEN_ALWAYS, &handle),
          &handle, file);
  }
  return EINVAL;
}

int WindowsFileSystem::createSibling(const std::string& target, std::string* path,
                                     std::unique_ptr<File>* file) {
  if (target.empty()) return ENOENT;
  *path = target + kSiblingSuffix;
  HANDLE handle = INVALID_HANDLE_VALUE;
  return wrap(openEmptied(*path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, &handle),
              &handle, file);
}

int WindowsFileSystem::remove(const std::string& path) {
  if (path.empty()) return ENOENT;
  const std::wstring wide = widePath(path);
  if (DeleteFileW(wide.c_str())) return 0;
  DWORD error = GetLastError();
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY) != 0 && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    if (SetFileAttributesW(wide.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}) &&
        DeleteFileW(wide.c_str())) {
      return 0;
    }
    error = GetLastError();
    SetFileAttributesW(wide.c_str(), attributes);
  }
  if (error == ERROR_ACCESS_DENIED && isDirectory(wide)) return EISDIR;
  return errnoForWindowsError(error);
}

FileKind WindowsFileSystem::kind(const std::string& path) {
  if (path.empty()) return FileKind::kMissing;
  const std::wstring wide = widePath(path);
  if (isDevice(wide)) return FileKind::kOther;
  // No access asked, so a file that another program holds open without
  // sharing it still tells what it is.
  HANDLE handle = CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FileKind::kMissing;
  FileKind kind = FileKind::kOther;
  BY_HANDLE_FILE_INFORMATION info;
  if (!isDisk(handle)) {
    kind = FileKind::kOther;
  } else if (!GetFileInformationByHandle(handle, &info)) {
    kind = FileKind::kMissing;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    kind = FileKind::kDirectory;
  } else {
    kind = FileKind::kRegular;
  }
  CloseHandle(handle);
  return kind;
}

int WindowsFileSystem::rename(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return ENOENT;
  const std::wstring wideFrom = widePath(from);
  const std::wstring wideTo = widePath(to);
  const DWORD replaced = GetFileAttributesW(wideTo.c_str());
  DWORD kept = 0;
  if (replaced != INVALID_FILE_ATTRIBUTES && (replaced & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    kept = replaced & kKeptAttributes;
  }
  // A read-only file cannot be replaced: the attribute is lifted for the
  // move, and put back if the move fails.
  if ((kept & FILE_ATTRIBUTE_READONLY) != 0 &&
      !SetFileAttributesW(wideTo.c_str(), replaced & ~DWORD{FILE_ATTRIBUTE_READONLY})) {
    return lastErrno();
  }
  const ULONGLONG deadline = GetTickCount64() + replaceRetryMilliseconds_;
  while (!MoveFileExW(wideFrom.c_str(), wideTo.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    // A file that another program has open without sharing its deletion
    // cannot be replaced until that program closes it.
    const bool inUse = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
                       error == ERROR_LOCK_VIOLATION;
    if (inUse && GetTickCount64() < deadline) {
      Sleep(100);
      continue;
    }
    if ((kept & FILE_ATTRIBUTE_READONLY) != 0) SetFileAttributesW(wideTo.c_str(), replaced);
    return errnoForWindowsError(error);
  }
  if (kept != 0) {
    // The file is in place; attributes that cannot be set now do not undo
    // that, and the next run replaces the file either way.
    const DWORD now = GetFileAttributesW(wideTo.c_str());
    if (now != INVALID_FILE_ATTRIBUTES) {
      SetFileAttributesW(wideTo.c_str(), (now & ~DWORD{FILE_ATTRIBUTE_NORMAL}) | kept);
    }
  }
  return 0;
}

}  // namespace qtally
