#include "files/file_table.h"

#include "files/file_system.h"

namespace qtally {

void deleteFile(FileTable& files, const std::string& path) {
  const std::string what = "cannot delete " + path;
  if (files.isOpen(path)) fail(what, "it is open in this run");
  if (int error = files.fileSystem().remove(path)) failWithError(what, error);
}

}  // namespace qtally
