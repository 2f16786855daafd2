#ifndef QTALLY_FILES_SYSTEM_FILE_SYSTEM_H_
#define QTALLY_FILES_SYSTEM_FILE_SYSTEM_H_

// SystemFileSystem: the real file system of the machine the program is
// built for.
#ifdef _WIN32
#include "files/windows_file_system.h"
namespace qtally {
using SystemFileSystem = WindowsFileSystem;
// Whether a path keeps the spaces and tabs at its end as part of the file's
// name. Windows drops trailing spaces from a path (and refuses a tab), so
// there such a path names the file without them.
inline constexpr bool kPathsKeepTrailingBlanks = false;
}  // namespace qtally
#else
#include "files/posix_file_system.h"
namespace qtally {
using SystemFileSystem = PosixFileSystem;
inline constexpr bool kPathsKeepTrailingBlanks = true;
}  // namespace qtally
#endif

#endif  // QTALLY_FILES_SYSTEM_FILE_SYSTEM_H_
