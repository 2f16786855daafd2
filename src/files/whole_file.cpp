/*
 * Grows one string a chunk at a time until a read gives nothing, so the file's size is never asked
 * for beforehand.
 */
#include "files/whole_file.h"

#include <memory>

#include "base/failure.h"
#include "files/file_system.h"
#include "files/file_table.h"

namespace qtally {
namespace {

constexpr std::size_t kChunkSize = 64 * 1024;

}  // namespace

std::string readWholeFile(FileTable& files, const std::string& path) {
  std::unique_ptr<File> file;
  if (int error = files.fileSystem().open(path, OpenMode::kRead, &file)) {
    failWithError("cannot open " + files.describe(path), error);
  }
  std::string bytes;
  for (;;) {
    const std::size_t have = bytes.size();
    bytes.resize(have + kChunkSize);
    IoResult r = file->read(bytes.data() + have, kChunkSize);
    // Drops the unfilled tail, so the next read appends right after the bytes that came.
    bytes.resize(have + r.bytes);
    if (r.error) {
      file->close();
      failWithError("cannot read " + files.describe(path), r.error);
    }
    // A short read is not the end: 100000 bytes can come as 65536, 34464, then 0.
    if (r.bytes == 0) break;
  }
  if (int error = file->close()) failWithError("cannot close " + files.describe(path), error);
  return bytes;
}

}  // namespace qtally
