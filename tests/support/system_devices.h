#ifndef QTALLY_TESTS_SUPPORT_SYSTEM_DEVICES_H_
#define QTALLY_TESTS_SUPPORT_SYSTEM_DEVICES_H_

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace qtally {

// Devices and disks of the system the tests run on, for runs of the program
// that name them: one implementation per system (system_devices_posix.cpp).

struct DevicePath {
  const char* what;
  std::string path;
};

// Paths that name a device and no plain file, one of each kind the system
// has (one that reads as empty, one that never ends, ...).
std::vector<DevicePath> devicePaths();

// A device on which every write fails because the disk is full, or ""
// where the system has none.
std::string fullDevicePath();

// Whether files carry POSIX permission bits (Windows keeps a read-only
// attribute instead).
bool filesHavePermissionBits();

// Makes a named pipe (a FIFO) at `path`. Returns "" when done, else why not
// (Windows keeps no pipes among the files of a folder).
std::string makeNamedPipe(const std::filesystem::path& path);

// Opens the named pipe `path` for reading without waiting for a writer, so
// that a program's open for writing finds a reader; returns its descriptor,
// or -1. What is written into the pipe meanwhile waits there to be read.
int openPipeReader(const std::filesystem::path& path);

// Every byte written into the pipe `reader` so far; closes it.
std::string drainPipeReader(int reader);

// Puts a file system of `bytes` bytes on `directory`, so that a disk really
// fills up under a run. Returns "" when done, else why not.
std::string mountSmallDisk(const std::filesystem::path& directory, std::size_t bytes);
void unmountSmallDisk(const std::filesystem::path& directory);

// Puts an empty file system on `directory` that takes no write (read-only),
// to be taken away with unmountSmallDisk. Returns "" when done, else why not.
std::string mountReadOnlyDisk(const std::filesystem::path& directory);

}  // namespace qtally

#endif  // QTALLY_TESTS_SUPPORT_SYSTEM_DEVICES_H_
