#include "files/opened_size_file_system.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace qtally {
namespace {

// A file open for reading that ends where the file ended when it was opened.
// Reads front to back count what is left; reads by position, the size.
class OpenedSizeFile : public ForwardingFile {
 public:
  OpenedSizeFile(std::unique_ptr<File> inner, std::uint64_t size)
      : ForwardingFile(std::move(inner)), size_(size), left_(size) {}

  IoResult read(char* data, std::size_t size) override {
    if (left_ == 0) return {0, 0};
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, left_));
    IoResult r = ForwardingFile::read(data, want);
    left_ -= r.bytes;
    return r;
  }
  IoResult readAt(std::uint64_t offset, char* data, std::size_t size) override {
    if (offset >= size_) return {0, 0};
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, size_ - offset));
    return inner().readAt(offset, data, want);
  }

 private:
  std::uint64_t size_;  // at opening
  std::uint64_t left_;  // bytes up to it from the position
};

}  // namespace

int OpenedSizeFileSystem::open(const std::string& path, OpenMode mode,
                               std::unique_ptr<File>* file) {
  if (mode != OpenMode::kRead) return inner().open(path, mode, file);
  std::unique_ptr<File> opened;
  if (int error = inner().open(path, mode, &opened)) return error;
  std::uint64_t size = 0;
  if (int error = opened->size(&size)) {
    opened->close();
    return error;
  }
  *file = std::make_unique<OpenedSizeFile>(std::move(opened), size);
  return 0;
}

}  // namespace qtally
