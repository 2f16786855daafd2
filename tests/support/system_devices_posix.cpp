/*
 * Gives the tests real devices, pipes and small disks through Linux paths and system calls. Calls
 * that make something return an empty string on success and otherwise a message with the system's
 * reason. A mounted disk stays until unmountSmallDisk is called for its directory.
 */
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/system_devices.h"

namespace qtally {

std::vector<DevicePath> devicePaths() {
  return {{"an endless device", "/dev/zero"}, {"an empty device", "/dev/null"}};
}

bool filesHavePermissionBits() { return true; }

std::string fullDevicePath() { return "/dev/full"; }

std::string makeNamedPipe(const std::filesystem::path& path) {
  if (::mkfifo(path.c_str(), 0644) == 0) return {};
  return "cannot make a named pipe at " + path.string() + ": " + std::strerror(errno);
}

int openPipeReader(const std::filesystem::path& path) {
  // O_NONBLOCK also holds for later reads, so draining a pipe that a writer still has open ends
  // instead of hanging.
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

std::string drainPipeReader(int reader) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    // A signal may interrupt a read before it gets any bytes; stopping then would lose what still
    // waits.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // no writer left (0), or nothing more written (EAGAIN)
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(reader);
  return bytes;
}

std::string mountSmallDisk(const std::filesystem::path& directory, std::size_t bytes) {
  // tmpfs rounds the size up to whole pages, and takes 0 as no limit.
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("tmpfs", directory.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
    return {};
  }
  return "cannot mount a tmpfs of " + std::to_string(bytes) + " bytes here (" +
         std::strerror(errno) + "): mounting needs root with CAP_SYS_ADMIN";
}

std::string mountReadOnlyDisk(const std::filesystem::path& directory) {
  if (::mount("tmpfs", directory.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_RDONLY, "size=64k") ==
      0) {
    return {};
  }
  return std::string("cannot mount a read-only tmpfs here (") + std::strerror(errno) +
         "): mounting needs root with CAP_SYS_ADMIN";
}

// MNT_DETACH takes the disk out of the tree even while files on it are open.
void unmountSmallDisk(const std::filesystem::path& directory) {
  ::umount2(directory.c_str(), MNT_DETACH);
}

}  // namespace qtally
