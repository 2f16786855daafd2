#ifndef QTALLY_RECORDS_FILE_REPLACE_H_
#define QTALLY_RECORDS_FILE_REPLACE_H_

#include <optional>
#include <string>
#include <string_view>

#include "base/failure.h"

namespace qtally {

class FileTable;

// Whether a replaced file is to survive a power cut that comes after the
// replacement.
enum class Durability {
  kSynced,    // a bulletin: its bytes and its name are written out to the disk
  kUnsynced,  // a work file: the next run's reset removes whatever is left
};

// Makes `bytes` the whole content of the file `path` names, so that a reader
// sees either the earlier file or the complete new one, never a part. A
// symbolic link at `path`, through any chain of links, is followed: the file
// it finally names is replaced (a dangling link gets that file created) and
// the link stays a link. The bytes go to a new file of a name of its own in
// that file's directory (with the permission bits, owner and group of the
// file being replaced), renamed over it once written and closed; on any
// failure the earlier file stays as it was and the new file is removed.
// kSynced syncs the new file before the rename and its directory after it.
// A file with more than one hard link, one whose owner or group the process
// may not give a new file, and a device or pipe cannot be replaced without
// parting it from its other names or its owner: it is written in place, all
// bytes at once (and synced before it is closed, for kSynced), so a failure
// part-way leaves it half-written. Any failure throws a Failure naming the
// file as the table describes `path`; a chain of links that loops fails at
// the create.
void replaceFile(FileTable& files, const std::string& path, std::string_view bytes,
                 Durability durability);

// The failure that replaceFile(files, path, ...) would meet as far as the
// file system tells without creating, writing or renaming a file (see
// FileSystem::probeWrite): what `path` names, and whether the file to be
// written can be created or opened, written and renamed in its directory.
// Nothing when none is foreseen. A disk that fills up is not foreseen.
std::optional<Failure> foreseeReplaceFailure(FileTable& files, const std::string& path);

}  // namespace qtally

#endif  // QTALLY_RECORDS_FILE_REPLACE_H_
