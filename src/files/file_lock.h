#ifndef QTALLY_FILES_FILE_LOCK_H_
#define QTALLY_FILES_FILE_LOCK_H_

#include <functional>
#include <memory>
#include <string>

#include "files/file_system.h"

namespace qtally {

// The time between two tries of a lock that another holder keeps.
inline constexpr int kLockRetryMilliseconds = 100;
// How long a wait goes on before whoever waits is told.
inline constexpr int kLockNoticeMilliseconds = 1000;

// Takes the exclusive lock on `path`, trying again every
// kLockRetryMilliseconds while another holder keeps it, for at most
// `seconds`. Sets `*lock` and returns 0; returns EWOULDBLOCK when the lock
// was still held after `seconds`, or the errno of a try that failed
// otherwise. Waits only through the file system's pause. `onLongWait`, when
// given, is called once, when the lock has been waited for
// kLockNoticeMilliseconds and is still held.
int lockWithin(FileSystem& fs, const std::string& path, int seconds,
               std::unique_ptr<FileLock>* lock, const std::function<void()>& onLongWait = {});

}  // namespace qtally

#endif  // QTALLY_FILES_FILE_LOCK_H_
