#include "files/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <vector>

namespace qtally {
namespace {

// The most symbolic links followed in one chain before it counts as a loop,
// as the kernel counts for a path.
constexpr int kMostLinksInChain = 40;

// The name of the file the latest createSibling made, published before the
// file is created and withdrawn once it is renamed or removed, so that a
// signal handler finds either nothing or a name to unlink (which may not
// exist yet, or any longer: unlinking it then does nothing).
std::string unfinishedStorage;
std::atomic<const char*> unfinished{nullptr};

void noteUnfinished(const std::string& path) {
  unfinished.store(nullptr);
  unfinishedStorage = path;
  unfinished.store(unfinishedStorage.c_str());
}

void forgetUnfinished(const std::string& path) {
  const char* noted = unfinished.load();
  if (noted != nullptr && path == noted) unfinished.store(nullptr);
}

// How many names createSibling tries before it gives up: each one taken
// means a leftover of a run killed outright, or a run beside this one.
constexpr unsigned kMostSiblingTries = 100;

// The count in the tags of this process's new files: never one tag twice.
std::atomic<unsigned> siblingCount{0};

// Holds off the signals that end a run (see run/interrupts_posix.cpp) for
// as long as it lives.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal);
    ::sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~HeldSignals() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t before_;
};

// The directory that holds `path`, as a path of its own.
std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

class PosixLock : public FileLock {
 public:
  explicit PosixLock(int fd) : fd_(fd) {}
  // Closing the descriptor releases the lock.
  ~PosixLock() override { ::close(fd_); }
  PosixLock(const PosixLock&) = delete;
  PosixLock& operator=(const PosixLock&) = delete;

 private:
  int fd_;
};

class PosixFile : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  IoResult read(char* data, std::size_t size) override {
    for (;;) {
      ssize_t n = ::read(fd_, data, size);
      if (n >= 0) return {static_cast<std::size_t>(n), 0};
      if (errno != EINTR) return {0, errno};
    }
  }

  IoResult readAt(std::uint64_t offset, char* data, std::size_t size) override {
    for (;;) {
      ssize_t n = ::pread(fd_, data, size, static_cast<off_t>(offset));
      if (n >= 0) return {static_cast<std::size_t>(n), 0};
      if (errno != EINTR) return {0, errno};
    }
  }

  IoResult write(const char* data, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      ssize_t n = ::write(fd_, data + done, size - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return {done, errno};
      }
      // A write that moves nothing would loop for ever; the disk is full.
      if (n == 0) return {done, ENOSPC};
      done += static_cast<std::size_t>(n);
    }
    return {done, 0};
  }

  int seek(std::uint64_t offset) override {
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return errno;
    return 0;
  }

  int size(std::uint64_t* size) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return errno;
    *size = static_cast<std::uint64_t>(st.st_size);
    return 0;
  }

  int sync() override {
    for (;;) {
#if defined(_POSIX_SYNCHRONIZED_IO) && _POSIX_SYNCHRONIZED_IO > 0
      // The data and what is needed to read it back (the size); not the times.
      const int result = ::fdatasync(fd_);
#else
      const int result = ::fsync(fd_);
#endif
      if (result == 0) return 0;
      if (errno != EINTR) return errno;
    }
  }

  int close() override {
    int fd = fd_;
    fd_ = -1;
    // After EINTR the descriptor is released on Linux; retrying could close
    // a descriptor opened since.
    if (::close(fd) != 0 && errno != EINTR) return errno;
    return 0;
  }

 private:
  int fd_;
};

int openFd(const std::string& path, int flags, std::unique_ptr<File>* file) {
  if (path.empty()) return ENOENT;
  // A named pipe is opened without waiting for the other end: one that no
  // program reads fails at once (ENXIO) instead of holding the run up.
  struct stat named;
  const bool pipe = ::stat(path.c_str(), &named) == 0 && S_ISFIFO(named.st_mode);
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | (pipe ? O_NONBLOCK : 0), 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  // Reading a directory must fail at the open, not at the first read.
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return EISDIR;
  }
  // Once open, a write waits for a slow reader as on any pipe.
  if (pipe) {
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
      const int error = errno;
      ::close(fd);
      return error;
    }
  }
  *file = std::make_unique<PosixFile>(fd);
  return 0;
}

}  // namespace

int PosixFileSystem::open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) {
  switch (mode) {
    case OpenMode::kRead:
      return openFd(path, O_RDONLY, file);
    case OpenMode::kWrite:
      return openFd(path, O_WRONLY | O_CREAT | O_TRUNC, file);
    case OpenMode::kUpdate:
      return openFd(path, O_RDWR | O_CREAT, file);
  }
  return EINVAL;
}

int PosixFileSystem::createSibling(const std::string& target, std::string* path,
                                   std::unique_ptr<File>* file) {
  if (target.empty()) return ENOENT;
  struct stat replaced;
  const bool replacing = ::stat(target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode);
  int fd = -1;
  for (unsigned attempt = 0; fd < 0; ++attempt) {
    // Beside the target, so that the rename stays on one file system.
    *path = siblingName(target, attempt);
    HeldSignals held;
    do {
      fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      noteUnfinished(*path);
      break;
    }
    if (errno != EEXIST || attempt + 1 == kMostSiblingTries) return errno;
  }
  auto created = std::make_unique<PosixFile>(fd);
  auto abandon = [&](int error) {
    created->close();
    ::unlink(path->c_str());
    forgetUnfinished(*path);
    return error;
  };
  if (replacing) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return abandon(errno);
    // The owner first: a change of owner may clear set-id bits of the mode.
    if (st.st_uid != replaced.st_uid || st.st_gid != replaced.st_gid) {
      // EPERM: not root, and not the owner or not in the group. EINVAL: an
      // owner that this user namespace cannot name.
      if (int error = changeOwner(fd, replaced.st_uid, replaced.st_gid)) {
        return abandon(error == EPERM || error == EINVAL ? kOwnerNotKept : error);
      }
    }
    if (int error = changeMode(fd, replaced.st_mode & 07777)) return abandon(error);
  }
  *file = std::move(created);
  return 0;
}

std::string PosixFileSystem::siblingName(const std::string& target, unsigned /*attempt*/) {
  return target + "." + std::to_string(::getpid()) + "-" + std::to_string(++siblingCount) +
         std::string(kTemporarySuffix);
}

int PosixFileSystem::changeMode(int fd, unsigned mode) {
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) return errno;
  return 0;
}

int PosixFileSystem::changeOwner(int fd, unsigned owner, unsigned group) {
  if (::fchown(fd, static_cast<uid_t>(owner), static_cast<gid_t>(group)) != 0) return errno;
  return 0;
}

int PosixFileSystem::findSiblings(const std::string& target, std::vector<Sibling>* found) {
  found->clear();
  if (target.empty()) return ENOENT;
  const std::size_t slash = target.rfind('/');
  const std::string prefix = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = target.substr(prefix.size());
  DIR* dir = ::opendir(directoryOf(target).c_str());
  if (dir == nullptr) return errno;
  const std::time_t now = std::time(nullptr);
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    if (!isSiblingName(name, entry->d_name)) continue;
    struct stat st;
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const std::int64_t age = static_cast<std::int64_t>(now) - st.st_mtime;
    found->push_back({prefix + entry->d_name, age > 0 ? age : 0});
  }
  ::closedir(dir);
  std::sort(found->begin(), found->end(),
            [](const Sibling& a, const Sibling& b) { return a.path < b.path; });
  return error;
}

int PosixFileSystem::syncDirectoryOf(const std::string& path) {
  if (path.empty()) return ENOENT;
  int fd;
  do {
    fd = ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  int error = 0;
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    error = errno;
    break;
  }
  ::close(fd);
  return error;
}

int PosixFileSystem::remove(const std::string& path) {
  if (path.empty()) return ENOENT;
  if (::unlink(path.c_str()) != 0) return errno;
  forgetUnfinished(path);
  return 0;
}

FileKind PosixFileSystem::kind(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return FileKind::kMissing;
  if (S_ISREG(st.st_mode)) return FileKind::kRegular;
  if (S_ISDIR(st.st_mode)) return FileKind::kDirectory;
  return FileKind::kOther;
}

int PosixFileSystem::probeWrite(const std::string& path, ProbeStep* step) {
  *step = ProbeStep::kOpen;
  if (path.empty()) return ENOENT;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) {
      // O_NONBLOCK: a pipe without a reader, or a serial line without a
      // carrier, must not hold the probe up; either may still take a run's
      // bytes later, so neither counts as refusing them.
      int fd;
      do {
        fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      } while (fd < 0 && errno == EINTR);
      if (fd < 0) return errno == ENXIO || errno == EAGAIN ? 0 : errno;
      *step = ProbeStep::kWrite;
      const int error = ::write(fd, "", 0) < 0 && errno != EAGAIN ? errno : 0;
      ::close(fd);
      return error;
    }
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return errno;
    *step = ProbeStep::kRemove;
  } else if (errno != ENOENT) {
    return errno;
  }
  // Creating, removing and renaming over a name all change its directory.
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : path.substr(0, slash);
  if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
  return 0;
}

int PosixFileSystem::rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return errno;
  forgetUnfinished(from);
  return 0;
}

void PosixFileSystem::removeUnfinishedSibling() {
  if (const char* path = unfinished.load()) ::unlink(path);
}

int PosixFileSystem::tryLock(const std::string& path, std::unique_ptr<FileLock>* lock) {
  if (path.empty()) return ENOENT;
  // O_NONBLOCK: a pipe of that name must not hold the open up.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    int error = errno == EAGAIN ? EWOULDBLOCK : errno;
    ::close(fd);
    return error;
  }
  *lock = std::make_unique<PosixLock>(fd);
  return 0;
}

void PosixFileSystem::pause(int milliseconds) {
  struct timespec left = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

int PosixFileSystem::identify(const std::string& path, FileIdentity* identity) {
  if (path.empty()) return ENOENT;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno;
  identity->device = static_cast<std::uint64_t>(st.st_dev);
  identity->inode = static_cast<std::uint64_t>(st.st_ino);
  identity->links = static_cast<std::uint64_t>(st.st_nlink);
  return 0;
}

int PosixFileSystem::resolveLinks(const std::string& path, std::string* resolved) {
  std::string current = path;
  for (int followed = 0;; ++followed) {
    struct stat st;
    if (current.empty() || ::lstat(current.c_str(), &st) != 0) {
      // Nothing there (or a directory on the way is missing): the path is
      // used as it stands and the operation on it tells what is wrong.
      if (current.empty() || errno == ENOENT || errno == ENOTDIR) break;
      return errno;
    }
    if (!S_ISLNK(st.st_mode)) break;
    if (followed == kMostLinksInChain) return ELOOP;
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n;
    for (;;) {
      n = ::readlink(current.c_str(), target.data(), target.size());
      if (n < 0) return errno;
      if (static_cast<std::size_t>(n) < target.size()) break;
      target.resize(target.size() * 2);  // the link changed since lstat
    }
    std::string next(target.data(), static_cast<std::size_t>(n));
    if (next.empty()) return ENOENT;
    if (next[0] != '/') {
      std::size_t slash = current.rfind('/');
      if (slash != std::string::npos) next.insert(0, current, 0, slash + 1);
    }
    current = std::move(next);
  }
  *resolved = std::move(current);
  return 0;
}

int PosixFileSystem::currentDirectory(std::string* path) {
  std::vector<char> buffer(256);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return errno;
    buffer.resize(buffer.size() * 2);
  }
  *path = buffer.data();
  return 0;
}

}  // namespace qtally
