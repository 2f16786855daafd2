#include "records/work_files.h"

#include <cerrno>

#include "base/civil_date.h"
#include "base/failure.h"
#include "files/file_system.h"
#include "files/file_table.h"
#include "records/record_writer.h"

namespace qtally {

std::string describeWorkFile(FileSystem& fs, const char* name) {
  std::string directory;
  if (fs.currentDirectory(&directory) != 0) return quoted(name);
  return quoted(name) + " in " + quoted(directory);
}

void resetWorkFiles(FileTable& files, const Clock& clock) {
  for (const char* name : kWorkFiles) {
    RecordWriter writer(files, name, WriteMode::kWrite);
    writer.writeRecord({dateText(clock.today())});
    // Writes out the buffered line and marks the name closed before the deletion; the destructor
    // would come too late.
    writer.close();
    deleteFile(files, name);
  }
}

std::optional<Failure> foreseeResetFailure(FileTable& files) {
  for (const char* name : kWorkFiles) {
    ProbeStep step = ProbeStep::kOpen;
    const int error = files.fileSystem().probeWrite(name, &step);
    if (error == 0 || error == ENOTSUP) continue;
    // The messages of the record writer's create and write, and of the
    // delete.
    const char* what = step == ProbeStep::kOpen    ? "cannot create "
                       : step == ProbeStep::kWrite ? "cannot write "
                                                   : "cannot delete ";
    return Failure{what + describeWorkFile(files.fileSystem(), name), errorText(error)};
  }
  return std::nullopt;
}

void removeWorkFiles(FileTable& files, bool downloadListExists) {
  for (const char* name : {kDownloadList, kUniqueList, kTallyFile, kRankedFile}) {
    if (name == kDownloadList && !downloadListExists) continue;
    deleteFile(files, name);
  }
}

}  // namespace qtally
