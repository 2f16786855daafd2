#ifndef QTALLY_RECORDS_FILE_REPLACE_H_
#define QTALLY_RECORDS_FILE_REPLACE_H_

#include <string>
#include <string_view>

namespace qtally {

class FileTable;

// Makes `bytes` the whole content of the file `path` so that a reader sees
// either the earlier file or the complete new one, never a part: the bytes
// go to a new file beside it (with the permission bits of the file being
// replaced), which is renamed over `path` once written and closed. On any
// failure the earlier file stays as it was, the new file is removed and a
// Failure naming the file as the table describes `path` is thrown. A device or pipe at `path`
// cannot be replaced and is written in place.
void replaceFile(FileTable& files, const std::string& path, std::string_view bytes);

}  // namespace qtally

#endif  // QTALLY_RECORDS_FILE_REPLACE_H_
