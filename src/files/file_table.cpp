/*
 * Names files for messages and deletes them on behalf of a run.
 */
#include "files/file_table.h"

#include "files/file_system.h"

namespace qtally {

std::string FileTable::describe(const std::string& path) const {
  auto it = names_.find(path);
  return it != names_.end() ? it->second : quoted(path);
}

void deleteFile(FileTable& files, const std::string& path) {
  const std::string what = "cannot delete " + files.describe(path);
  // Checked first, so that an open file never reaches the file system's remove.
  if (files.isOpen(path)) fail(what, "it is open in this run");
  if (int error = files.fileSystem().remove(path)) failWithError(what, error);
}

}  // namespace qtally
