#ifndef QTALLY_FILES_WHOLE_FILE_H_
#define QTALLY_FILES_WHOLE_FILE_H_

#include <string>

namespace qtally {

class FileTable;

// Every byte of the file `path` as it is on disk, a byte 26 and what follows
// it included. For small files: the whole file is held in memory. Fails with
// "cannot open PATH", "cannot read PATH" or "cannot close PATH" and the
// system's reason.
std::string readWholeFile(FileTable& files, const std::string& path);

}  // namespace qtally

#endif  // QTALLY_FILES_WHOLE_FILE_H_
