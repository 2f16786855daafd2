#include "files/opened_size_file_system.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace qtally {
namespace {

// A file open for reading that ends where the file ended when it was opened.
// The program reads files front to back only, so reads alone count.
class OpenedSizeFile : public File {
 public:
  OpenedSizeFile(std::unique_ptr<File> inner, std::uint64_t size)
      : inner_(std::move(inner)), left_(size) {}

  IoResult read(char* data, std::size_t size) override {
    if (left_ == 0) return {0, 0};
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, left_));
    IoResult r = inner_->read(data, want);
    left_ -= r.bytes;
    return r;
  }
  IoResult write(const char* data, std::size_t size) override { return inner_->write(data, size); }
  int seek(std::uint64_t offset) override { return inner_->seek(offset); }
  int size(std::uint64_t* size) override { return inner_->size(size); }
  int sync() override { return inner_->sync(); }
  int close() override { return inner_->close(); }

 private:
  std::unique_ptr<File> inner_;
  std::uint64_t left_;  // bytes up to the size at opening
};

}  // namespace

int OpenedSizeFileSystem::open(const std::string& path, OpenMode mode,
                               std::unique_ptr<File>* file) {
  if (mode != OpenMode::kRead) return inner_.open(path, mode, file);
  std::unique_ptr<File> opened;
  if (int error = inner_.open(path, mode, &opened)) return error;
  std::uint64_t size = 0;
  if (int error = opened->size(&size)) {
    opened->close();
    return error;
  }
  *file = std::make_unique<OpenedSizeFile>(std::move(opened), size);
  return 0;
}

}  // namespace qtally
