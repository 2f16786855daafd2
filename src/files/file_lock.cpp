/*
 * Polls for a file lock until it is taken, a try fails otherwise, or the pauses add up to the
 * limit.
 */
#include "files/file_lock.h"

#include <cerrno>
#include <cstdint>

namespace qtally {

// The wait is counted in whole tries.
static_assert(kLockNoticeMilliseconds % kLockRetryMilliseconds == 0);

int lockWithin(FileSystem& fs, const std::string& path, int seconds,
               std::unique_ptr<FileLock>* lock, const std::function<void()>& onLongWait) {
  const std::int64_t limit = std::int64_t{seconds} * 1000;
  for (std::int64_t waited = 0;; waited += kLockRetryMilliseconds) {
    const int error = fs.tryLock(path, lock);
    // Tested after the try, so 0 seconds still tries once; with 1 second, the try at 1000 returns
    // before any notice.
    if (error != EWOULDBLOCK || waited >= limit) return error;
    if (waited == kLockNoticeMilliseconds && onLongWait) onLongWait();
    fs.pause(kLockRetryMilliseconds);
  }
}

}  // namespace qtally
