#ifndef QTALLY_RECORDS_WORK_FILES_H_
#define QTALLY_RECORDS_WORK_FILES_H_

#include <optional>
#include <string>

#include "base/failure.h"

namespace qtally {

class Clock;
class FileSystem;
class FileTable;

// The five work files through which the phases of a run pass their results,
// in the current directory. Their records and order are described in
// docs/file_formats.md ("Work files").
inline constexpr char kDownloadList[] = "file1.dat";  // "NAME" per download
inline constexpr char kUniqueList[] = "file2.dat";    // "NAME" per distinct name
inline constexpr char kTallyFile[] = "file3.dat";     // "NAME",count
inline constexpr char kRankedFile[] = "file4.dat";    // "NAME        ",count x 500
inline constexpr char kThinnedTally[] = "file5.dat";  // "NAME",count

inline constexpr const char* kWorkFiles[] = {kDownloadList, kUniqueList, kTallyFile, kRankedFile,
                                             kThinnedTally};

// How messages name the work file `name`: in quotes, with the current
// directory it is made in ("'file1.dat' in '/bbs/main'") where that can be
// told, since a timed event's current directory is often not the board's.
std::string describeWorkFile(FileSystem& fs, const char* name);

// Creates each work file in turn with the dated reset record, closes and
// deletes it, so that none exists afterwards whatever an earlier run left.
void resetWorkFiles(FileTable& files, const Clock& clock);

// The failure that resetWorkFiles would meet as far as the file system tells
// without creating or deleting a file (see FileSystem::probeWrite), such as
// a board directory that is read-only; nothing when none is foreseen.
std::optional<Failure> foreseeResetFailure(FileTable& files);

// Deletes file1.dat to file4.dat at the end of a normal run; file5.dat stays.
// `downloadListExists` is false when no download of today yielded a name, so
// there is no file1.dat to delete.
void removeWorkFiles(FileTable& files, bool downloadListExists);

}  // namespace qtally

#endif  // QTALLY_RECORDS_WORK_FILES_H_
