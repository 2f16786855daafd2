#include "files/windows_file_system.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace qtally {
namespace {

// How many names createSibling tries before it gives up: each one taken
// means a leftover of a run killed outright, or a run beside this one.
constexpr unsigned kMostSiblingTries = 100;

// The count in the tags of this process's new files: never one tag twice.
std::atomic<unsigned> siblingCount{0};

// Set while createSibling makes a file and notes its name: the handler of
// Ctrl-C, which runs in a thread of its own, waits for the name.
std::atomic<bool> makingSibling{false};

// ReadFile and WriteFile move at most a DWORD of bytes per call; a gigabyte
// keeps each call well inside that.
constexpr DWORD kMaxTransfer = DWORD{1} << 30;

// The attributes a replacement hands on from the file it replaces.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// Others may read, write, rename and delete a file while qtally has it open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The name of the file the latest createSibling made, published before the
// file is created and withdrawn once it is renamed or removed, so that the
// handler of Ctrl-C finds either nothing or a name to delete (the new file
// is open to deletion; it goes when the process ends).
std::wstring unfinishedStorage;
std::atomic<const wchar_t*> unfinished{nullptr};

void noteUnfinished(const std::wstring& path) {
  unfinished.store(nullptr);
  unfinishedStorage = path;
  unfinished.store(unfinishedStorage.c_str());
}

void forgetUnfinished(const std::wstring& path) {
  const wchar_t* noted = unfinished.load();
  if (noted != nullptr && path == noted) unfinished.store(nullptr);
}

// The byte a run lock covers: far past the end of any file, within the
// offsets every file system takes.
constexpr ULONGLONG kLockOffset = ULONGLONG{1} << 62;

// The most symbolic links followed in one chain before it counts as a loop,
// as Windows counts for a path.
constexpr int kMostLinksInChain = 63;

// What FSCTL_GET_REPARSE_POINT gives for a symbolic link: this head, then
// the names, UTF-16, at the byte offsets given from the end of the head.
struct SymbolicLinkReparse {
  ULONG tag;
  USHORT dataLength;
  USHORT reserved;
  USHORT substituteNameOffset;
  USHORT substituteNameLength;
  USHORT printNameOffset;
  USHORT printNameLength;
  ULONG flags;
};
// The link's target is taken from the link's own folder.
constexpr ULONG kSymbolicLinkRelative = 1;
// The largest reparse data there is (16 KiB).
constexpr DWORD kMaxReparseData = 16 * 1024;

int lastErrno() { return errnoForWindowsError(GetLastError()); }

bool isDisk(HANDLE handle) { return GetFileType(handle) == FILE_TYPE_DISK; }

class WindowsLock : public FileLock {
 public:
  explicit WindowsLock(HANDLE handle) : handle_(handle) {}
  // Closing the handle releases the lock too; the unlock says so at once.
  ~WindowsLock() override {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(kLockOffset);
    at.OffsetHigh = static_cast<DWORD>(kLockOffset >> 32);
    UnlockFileEx(handle_, 0, 1, 0, &at);
    CloseHandle(handle_);
  }
  WindowsLock(const WindowsLock&) = delete;
  WindowsLock& operator=(const WindowsLock&) = delete;

 private:
  HANDLE handle_;
};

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

  // A read with an offset of its own; on this synchronous handle it moves
  // the handle's position, which the program's reads by position never use.
  IoResult readAt(std::uint64_t offset, char* data, std::size_t size) override {
    const DWORD want = size < kMaxTransfer ? static_cast<DWORD>(size) : kMaxTransfer;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!ReadFile(handle_, data, want, &got, &at)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) return {0, 0};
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

  int sync() override {
    // A device (NUL, CON, a port) or a pipe keeps nothing on a disk; its
    // flush may be refused outright.
    if (GetFileType(handle_) != FILE_TYPE_DISK) return ENOTSUP;
    if (!FlushFileBuffers(handle_)) return lastErrno();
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

// GetFinalPathNameByHandleW, looked up at the first call: Windows XP, which
// has no symbolic links of its own, lacks it (null there).
using FinalPathCall = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
FinalPathCall finalPathCall() {
  static const FinalPathCall call = [] {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const FARPROC found =
        kernel == nullptr ? nullptr : GetProcAddress(kernel, "GetFinalPathNameByHandleW");
    // Through the plain function type, which GCC takes without a warning.
    return reinterpret_cast<FinalPathCall>(reinterpret_cast<void (*)()>(found));
  }();
  return call;
}

// The path of a handle's file as Windows finally names it, every link
// followed: C:\dir\file or \\server\share\file. Only where finalPathCall()
// is there.
int finalPath(HANDLE handle, std::wstring* path) {
  constexpr DWORD kNormalizedDosName = 0;  // FILE_NAME_NORMALIZED | VOLUME_NAME_DOS
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = finalPathCall()(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                         kNormalizedDosName);
    if (length == 0) return lastErrno();
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(length);
  }
  constexpr std::wstring_view kUnc = L"\\\\?\\UNC\\";
  constexpr std::wstring_view kLong = L"\\\\?\\";
  if (buffer.compare(0, kUnc.size(), kUnc) == 0) {
    *path = L"\\\\" + buffer.substr(kUnc.size());
  } else if (buffer.compare(0, kLong.size(), kLong) == 0) {
    *path = buffer.substr(kLong.size());
  } else {
    *path = std::move(buffer);
  }
  return 0;
}

// The target of the symbolic link `path` and whether it is relative to the
// link's folder. Returns 0; -1 when `path` is a reparse point of another
// kind; or an errno.
int symbolicLinkTarget(const std::wstring& path, std::wstring* target, bool* relative) {
  HANDLE link = CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (link == INVALID_HANDLE_VALUE) return lastErrno();
  std::vector<unsigned char> data(kMaxReparseData);
  DWORD got = 0;
  const BOOL read = DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                                    static_cast<DWORD>(data.size()), &got, nullptr);
  const int error = read ? 0 : lastErrno();
  CloseHandle(link);
  if (error != 0) return error;
  SymbolicLinkReparse head;
  if (got < sizeof head) return -1;
  std::memcpy(&head, data.data(), sizeof head);
  if (head.tag != IO_REPARSE_TAG_SYMLINK) return -1;
  auto name = [&](USHORT offset, USHORT length) {
    const std::size_t start = sizeof head + offset;
    if (start + length > got) return std::wstring();
    std::wstring text(length / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), data.data() + start, text.size() * sizeof(wchar_t));
    return text;
  };
  *target = name(head.printNameOffset, head.printNameLength);
  if (target->empty()) {
    // The name the system itself uses: \??\C:\dir or \??\UNC\server\share.
    *target = name(head.substituteNameOffset, head.substituteNameLength);
    constexpr std::wstring_view kUnc = L"\\??\\UNC\\";
    constexpr std::wstring_view kDos = L"\\??\\";
    if (target->compare(0, kUnc.size(), kUnc) == 0) {
      *target = L"\\\\" + target->substr(kUnc.size());
    } else if (target->compare(0, kDos.size(), kDos) == 0) {
      *target = target->substr(kDos.size());
    }
  }
  if (target->empty()) return ENOENT;
  *relative = (head.flags & kSymbolicLinkRelative) != 0;
  return 0;
}

// The folder part of `path`, with its last separator ("" for a bare name).
std::wstring folderOf(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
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
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
      return ENOTSUP;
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

int oemPath(const std::wstring& path, std::string* bytes) {
  bytes->clear();
  if (path.empty()) return 0;
  const int size = static_cast<int>(path.size());
  BOOL lost = FALSE;
  const int length = WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, path.data(), size, nullptr,
                                         0, nullptr, &lost);
  if (length <= 0 || lost) return EILSEQ;
  bytes->resize(static_cast<std::size_t>(length));
  WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, path.data(), size, bytes->data(), length,
                      nullptr, nullptr);
  return 0;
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
  for (unsigned attempt = 0;; ++attempt) {
    // Beside the target, so that the move stays on one volume.
    *path = target + "." + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(++siblingCount) + std::string(kTemporarySuffix);
    const std::wstring wide = widePath(*path);
    makingSibling.store(true);
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (handle != INVALID_HANDLE_VALUE) noteUnfinished(wide);
    makingSibling.store(false);
    if (handle != INVALID_HANDLE_VALUE) {
      *file = std::make_unique<WindowsFile>(handle);
      return 0;
    }
    // A name that is taken (ERROR_ACCESS_DENIED for a folder, or a file
    // being deleted) is passed over like a file there.
    const bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
                       (error == ERROR_ACCESS_DENIED &&
                        GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES);
    if (!taken || attempt + 1 == kMostSiblingTries) {
      if (error == ERROR_ACCESS_DENIED && isDirectory(wide)) return EISDIR;
      return errnoForWindowsError(error);
    }
  }
}

int WindowsFileSystem::findSiblings(const std::string& target, std::vector<Sibling>* found) {
  found->clear();
  if (target.empty()) return ENOENT;
  const std::size_t separator = target.find_last_of("\\/:");
  const std::string prefix = separator == std::string::npos ? "" : target.substr(0, separator + 1);
  const std::string name = target.substr(prefix.size());
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(widePath(target + ".*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? 0 : errnoForWindowsError(error);
  }
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const auto ticks = [](const FILETIME& time) {
    return static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) |
                                     time.dwLowDateTime);
  };
  do {
    std::string entryName;
    if (oemPath(entry.cFileName, &entryName) != 0 || !isSiblingName(name, entryName)) continue;
    // FILETIME counts 100 ns.
    const std::int64_t age = (ticks(now) - ticks(entry.ftLastWriteTime)) / 10000000;
    found->push_back({prefix + entryName, age > 0 ? age : 0});
  } while (FindNextFileW(search, &entry));
  const DWORD error = GetLastError();
  FindClose(search);
  std::sort(found->begin(), found->end(),
            [](const Sibling& a, const Sibling& b) { return a.path < b.path; });
  return error == ERROR_NO_MORE_FILES ? 0 : errnoForWindowsError(error);
}

int WindowsFileSystem::syncDirectoryOf(const std::string& path) {
  return path.empty() ? ENOENT : 0;
}

int WindowsFileSystem::remove(const std::string& path) {
  if (path.empty()) return ENOENT;
  const std::wstring wide = widePath(path);
  if (DeleteFileW(wide.c_str())) {
    forgetUnfinished(wide);
    return 0;
  }
  DWORD error = GetLastError();
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY) != 0 && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    if (SetFileAttributesW(wide.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}) &&
        DeleteFileW(wide.c_str())) {
      forgetUnfinished(wide);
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

int WindowsFileSystem::probeWrite(const std::string& path, ProbeStep* step) {
  *step = ProbeStep::kOpen;
  if (path.empty()) return ENOENT;
  const std::wstring wide = widePath(path);
  if (isDevice(wide)) {
    // Opened as a write opens it; a device is not emptied, and no byte is
    // written.
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (int error =
            openEmptied(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, &handle)) {
      return error;
    }
    *step = ProbeStep::kWrite;
    DWORD put = 0;
    const int error = WriteFile(handle, "", 0, &put, nullptr) ? 0 : lastErrno();
    CloseHandle(handle);
    return error;
  }
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EISDIR;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return EACCES;
    *step = ProbeStep::kRemove;
  } else if (const int error = lastErrno(); error != ENOENT) {
    return error;
  }
  // The folder must be there, and its volume writable; what its access
  // lists allow shows only when a file is made.
  std::wstring folder = folderOf(wide);
  if (folder.empty()) folder = L".";
  const DWORD folderAttributes = GetFileAttributesW(folder.c_str());
  if (folderAttributes == INVALID_FILE_ATTRIBUTES) return lastErrno();
  if ((folderAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ENOTDIR;
  wchar_t volume[MAX_PATH + 1];
  DWORD flags = 0;
  if (GetVolumePathNameW(folder.c_str(), volume, MAX_PATH + 1) &&
      GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
      (flags & FILE_READ_ONLY_VOLUME) != 0) {
    return EROFS;
  }
  return 0;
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
  // GetTickCount wraps after 49 days; the difference of two readings is
  // right across a wrap.
  const DWORD started = GetTickCount();
  while (!MoveFileExW(wideFrom.c_str(), wideTo.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    // A file that another program has open without sharing its deletion
    // cannot be replaced until that program closes it.
    const bool inUse = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
                       error == ERROR_LOCK_VIOLATION;
    if (inUse && GetTickCount() - started < replaceRetryMilliseconds_) {
      Sleep(100);
      continue;
    }
    if ((kept & FILE_ATTRIBUTE_READONLY) != 0) SetFileAttributesW(wideTo.c_str(), replaced);
    return errnoForWindowsError(error);
  }
  forgetUnfinished(wideFrom);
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

namespace qtally {

int WindowsFileSystem::tryLock(const std::string& path, std::unique_ptr<FileLock>* lock) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (int error = openHandle(path, GENERIC_READ, kShareAll, OPEN_EXISTING, &handle)) return error;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(kLockOffset);
  at.OffsetHigh = static_cast<DWORD>(kLockOffset >> 32);
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD error = GetLastError();
    CloseHandle(handle);
    return error == ERROR_LOCK_VIOLATION ? EWOULDBLOCK : errnoForWindowsError(error);
  }
  *lock = std::make_unique<WindowsLock>(handle);
  return 0;
}

void WindowsFileSystem::removeUnfinishedSibling() {
  // A file being made now is noted in a moment; the process ends here, so
  // waiting for it costs nothing.
  while (makingSibling.load()) Sleep(1);
  if (const wchar_t* path = unfinished.load()) DeleteFileW(path);
}

void WindowsFileSystem::pause(int milliseconds) {
  if (milliseconds > 0) Sleep(static_cast<DWORD>(milliseconds));
}

int WindowsFileSystem::identify(const std::string& path, FileIdentity* identity) {
  if (path.empty()) return ENOENT;
  const std::wstring wide = widePath(path);
  // A device has no number of its own on a volume.
  if (isDevice(wide)) return ENOTSUP;
  HANDLE handle = CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastErrno();
  BY_HANDLE_FILE_INFORMATION info;
  const int error = GetFileInformationByHandle(handle, &info) ? 0 : lastErrno();
  CloseHandle(handle);
  if (error != 0) return error;
  identity->device = info.dwVolumeSerialNumber;
  identity->inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  identity->links = info.nNumberOfLinks;
  return 0;
}

int WindowsFileSystem::resolveLinks(const std::string& path, std::string* resolved) {
  std::wstring current = widePath(path);
  for (int followed = 0;; ++followed) {
    const DWORD attributes =
        current.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(current.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      // Nothing there (or a folder on the way is missing): the path is used
      // as it stands and the operation on it tells what is wrong.
      const int error = current.empty() ? ENOENT : lastErrno();
      if (error == ENOENT || error == ENOTDIR) break;
      return error;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) break;
    std::wstring target;
    bool relative = false;
    const int error = symbolicLinkTarget(current, &target, &relative);
    if (error == -1) break;  // a junction or another kind of reparse point
    if (error != 0) return error;
    if (followed == kMostLinksInChain) return ELOOP;
    if (followed == 0 && finalPathCall() != nullptr) {
      // A chain that ends at a file: Windows follows it whole.
      HANDLE handle = CreateFileW(current.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      if (handle != INVALID_HANDLE_VALUE) {
        std::wstring final;
        const int failed = finalPath(handle, &final);
        CloseHandle(handle);
        if (failed != 0) return failed;
        return oemPath(final, resolved);
      }
      if (GetLastError() == ERROR_CANT_RESOLVE_FILENAME) return ELOOP;
      // A dangling chain: followed here one link at a time, as every chain
      // is on Windows XP.
    }
    current = relative ? folderOf(current) + target : target;
  }
  if (current == widePath(path)) {
    *resolved = path;  // not a link: the very bytes given
    return 0;
  }
  return oemPath(current, resolved);
}

int WindowsFileSystem::currentDirectory(std::string* path) {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return lastErrno();
  std::wstring directory(size, L'\0');
  const DWORD length = GetCurrentDirectoryW(size, directory.data());
  if (length == 0 || length >= size) return lastErrno();
  directory.resize(length);
  return oemPath(directory, path);
}

}  // namespace qtally
