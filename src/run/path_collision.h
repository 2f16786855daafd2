#ifndef QTALLY_RUN_PATH_COLLISION_H_
#define QTALLY_RUN_PATH_COLLISION_H_

#include <optional>

#include "base/failure.h"
#include "run/run_config.h"

namespace qtally {

class FileSystem;

// Whether a bulletin path of `config` names the callers log or qtally.cfg,
// however it is spelt (another relative or absolute path, a symbolic or a
// hard link): files are compared by device and inode, where the file system
// keeps them. A bulletin or a callers log that does not exist (or that a
// chain of looping links names) collides with nothing. Answers the failure that a run with `config`
// must end with before it touches any file, such as "cannot write the ANSI bulletin 'CALLERS.LOG'
// (qtally.cfg line 4): it is the callers log", or nothing. A file whose
// identity cannot be taken for another reason answers "cannot check ...".
// Both bulletins naming one file is no collision: the ANSI bulletin, written
// second, stands. A callers log that is one of the work files, which the
// run's reset deletes, is a collision too.
std::optional<Failure> findPathCollision(FileSystem& fs, const RunConfig& config);

}  // namespace qtally

#endif  // QTALLY_RUN_PATH_COLLISION_H_
