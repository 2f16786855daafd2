#ifndef QTALLY_FILES_SYSTEM_FILE_SYSTEM_H_
#define QTALLY_FILES_SYSTEM_FILE_SYSTEM_H_

// SystemFileSystem: the real file system of the machine the program is
// built for.
#ifdef _WIN32
#include "files/windows_file_system.h"
namespace qtally {
using SystemFileSystem = WindowsFileSystem;
}  // namespace qtally
#else
#include "files/posix_file_system.h"
namespace qtally {
using SystemFileSystem = PosixFileSystem;
}  // namespace qtally
#endif

#endif  // QTALLY_FILES_SYSTEM_FILE_SYSTEM_H_
