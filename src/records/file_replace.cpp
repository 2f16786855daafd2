#include "records/file_replace.h"

#include <cerrno>
#include <memory>

#include "base/failure.h"
#include "files/file_system.h"
#include "files/file_table.h"

namespace qtally {
namespace {

// Writes `bytes` over the file `target` in place, the name `path` is
// given under in the messages.
void writeInPlace(FileTable& files, const std::string& path, const std::string& target,
                  std::string_view bytes) {
  std::unique_ptr<File> file;
  if (int error = files.fileSystem().open(target, OpenMode::kWrite, &file)) {
    // The open of a pipe does not wait for a reader.
    if (error == ENXIO) {
      fail("cannot create " + files.describe(path),
           "it is a pipe that no program is reading, or a device that is not there");
    }
    failWithError("cannot create " + files.describe(path), error);
  }
  IoResult r = file->write(bytes.data(), bytes.size());
  if (r.error || r.bytes != bytes.size()) {
    file->close();
    failWithError("cannot write " + files.describe(path), r.error ? r.error : ENOSPC);
  }
  if (int error = file->close()) failWithError("cannot write " + files.describe(path), error);
}

}  // namespace

void replaceFile(FileTable& files, const std::string& path, std::string_view bytes) {
  FileSystem& fs = files.fileSystem();
  const std::string what = "cannot create " + files.describe(path);
  if (files.isOpen(path)) fail(what, "it is already open in this run");
  std::string target;
  if (int error = fs.resolveLinks(path, &target)) failWithError(what, error);
  if (target != path && files.isOpen(target)) fail(what, "it is already open in this run");
  switch (fs.kind(target)) {
    case FileKind::kDirectory:
      failWithError(what, EISDIR);
    case FileKind::kOther:
      writeInPlace(files, path, target, bytes);
      return;
    case FileKind::kMissing:
      break;
    case FileKind::kRegular: {
      // A file gone since (ENOENT) is created anew; one whose identity the
      // file system does not keep (ENOTSUP) is taken to have one name.
      FileIdentity identity;
      const int error = fs.identify(target, &identity);
      if (error != 0 && error != ENOENT && error != ENOTSUP) failWithError(what, error);
      if (error == 0 && identity.links > 1) {
        writeInPlace(files, path, target, bytes);
        return;
      }
      break;
    }
  }
  std::string temporary;
  std::unique_ptr<File> file;
  if (int error = fs.createSibling(target, &temporary, &file)) failWithError(what, error);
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
  if (int error = fs.rename(temporary, target)) {
    abandon("cannot replace " + files.describe(path), error);
  }
}

}  // namespace qtally
