#ifndef QTALLY_RUN_BULLETIN_GUARD_H_
#define QTALLY_RUN_BULLETIN_GUARD_H_

#include <cstdint>
#include <optional>

#include "base/failure.h"
#include "files/name_rules.h"
#include "run/run_config.h"

namespace qtally {

class FileSystem;

// The largest file a bulletin path may name: 200 rows of six-digit counts
// make about 21 KB, so a file past this is something else.
inline constexpr std::uint64_t kLargestBulletinBytes = 1024 * 1024;

// Why a bulletin path of qtally.cfg names a file that no bulletin can be.
struct BulletinRefusal {
  enum class Kind {
    kWorkFile,    // one of file1.dat to file5.dat, which a run deletes
    kTooLarge,    // larger than kLargestBulletinBytes
    kHoldsCalls,  // holds connection items, as a callers log does
  };
  Kind kind;
  int line;         // the line of qtally.cfg
  Failure failure;  // what the run ends with
};

// Whether the ANSI or the mono bulletin path of `config` (in that order)
// names a file that a run must not write, answering the first such path:
// - a work file in the current directory, however spelt: by identity where
//   the file exists, else by its name under `rules` (letter case, dots and
//   spaces after it, the separators) in that directory;
// - an existing plain file larger than kLargestBulletinBytes;
// - an existing plain file that holds a connection item as the scan reads
//   items, unless it ends as a bulletin does, in "@PAUSE@" (a bulletin
//   may ask callers to connect "at 14400").
// Devices and pipes are never read. A file that cannot be looked at for
// another reason than its absence answers "cannot check ...". For the run
// to end with before it touches any file.
std::optional<BulletinRefusal> findBulletinRefusal(FileSystem& fs, const RunConfig& config,
                                                   const NameRules& rules = kSystemNameRules);

}  // namespace qtally

#endif  // QTALLY_RUN_BULLETIN_GUARD_H_
