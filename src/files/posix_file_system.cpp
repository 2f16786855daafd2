#include "files/posix_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qtally {
namespace {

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
  std::unique_ptr<File> created;
  if (int error = openFd(*path, O_WRONLY | O_CREAT | O_TRUNC, &created)) {
    return error;
  }
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (int error = changeMode(*path, st.st_mode & 07777)) {
      created->close();
      ::unlink(path->c_str());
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
  return 0;
}

}  // namespace qtally
