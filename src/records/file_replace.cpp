#include "records/file_replace.h"

#include <cerrno>
#include <memory>

#include "base/failure.h"
#include "files/file_system.h"
#include "files/file_table.h"
#include "records/record_writer.h"

namespace qtally {

void replaceFile(FileTable& files, const std::string& path, std::string_view bytes) {
  FileSystem& fs = files.fileSystem();
  const std::string what = "cannot create " + files.describe(path);
  if (files.isOpen(path)) fail(what, "it is already open in this run");
  switch (fs.kind(path)) {
    case FileKind::kDirectory:
      failWithError(what, EISDIR);
    case FileKind::kOther: {
      RecordWriter writer(files, path, WriteMode::kWrite);
      writer.writeBytes(bytes);
      writer.close();
      return;
    }
    case FileKind::kMissing:
    case FileKind::kRegular:
      break;
  }
  std::string temporary;
  std::unique_ptr<File> file;
  if (int error = fs.createSibling(path, &temporary, &file)) failWithError(what, error);
  auto abandon = [&](std::string failed, int error) {
    if (file) file->close();
    fs.remove(temporary);
    failWithError(std::move(failed), error);
  };
  IoResult r = file->write(bytes.data(), bytes.size());
  if (r.error || r.bytes != bytes.size()) {
    abandon("cannot write " + files.describe(path), r.error ? r.error : ENOSPC);
  }
  int error = file->close();
  file.reset();
  if (error) abandon("cannot write " + files.describe(path), error);
  if (int error = fs.rename(temporary, path)) {
    abandon("cannot replace " + files.describe(path), error);
  }
}

}  // namespace qtally
