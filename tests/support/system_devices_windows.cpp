#include "support/system_devices.h"

namespace qtally {

std::vector<DevicePath> devicePaths() {
  // Windows has no endless device like /dev/zero; the console waits for
  // input that never comes, which is as bad for a scan.
  return {{"the empty device", "NUL"},
          {"the console", "CON"},
          {"a serial port", "COM1"},
          {"a device name in a folder", "LOGDIR\\NUL"}};
}

bool filesHavePermissionBits() { return false; }

std::string fullDevicePath() { return {}; }

std::string makeNamedPipe(const std::filesystem::path&) {
  return "Windows keeps its named pipes under \\\\.\\pipe\\, never among the files of a folder";
}

int openPipeReader(const std::filesystem::path&) { return -1; }

std::string drainPipeReader(int) { return {}; }

std::string mountSmallDisk(const std::filesystem::path&, std::size_t) {
  return "Windows has no tmpfs to put on a directory, and Wine writes to the Linux disk; a full "
         "disk is met through the in-memory file system instead (FailureSweepTest)";
}

std::string mountReadOnlyDisk(const std::filesystem::path&) {
  return "Windows cannot put a read-only volume on a folder here; a write-protected disk is met "
         "through the in-memory file system instead";
}

void unmountSmallDisk(const std::filesystem::path&) {}

}  // namespace qtally
