#include "files/posix_file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  // Reading a directory must fail at the open, not at the first read.
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return EISDIR;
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
  // Beside the target, so that the rename stays on one file system.
  *path = target + std::string(kTemporarySuffix);
  noteUnfinished(*path);
  std::unique_ptr<File> created;
  if (int error = openFd(*path, O_WRONLY | O_CREAT | O_TRUNC, &created)) {
    forgetUnfinished(*path);
    return error;
  }
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (int error = changeMode(*path, st.st_mode & 07777)) {
      created->close();
      ::unlink(path->c_str());
      forgetUnfinished(*path);
      return error;
    }
  }
  *file = std::move(created);
  return 0;
}

int PosixFileSystem::changeMode(const std::string& path, unsigned mode) {
  if (::chmod(path.c_str(), static_cast<mode_t>(mode)) != 0) return errno;
  return 0;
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
      if (slash != std::string::npos) next = current.substr(0, slash + 1) + next;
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
