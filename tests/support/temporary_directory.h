#ifndef QTALLY_TESTS_SUPPORT_TEMPORARY_DIRECTORY_H_
#define QTALLY_TESTS_SUPPORT_TEMPORARY_DIRECTORY_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qtally {

// A fresh directory under the system's temporary directory (TMPDIR when set),
// readable by its owner alone, removed with everything in it when destroyed.
class TemporaryDirectory {
 public:
  // The directory is named `prefix` and a random part.
  explicit TemporaryDirectory(std::string_view prefix = "qtally-");
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  bool made() const { return !path_.empty(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Writes `bytes` to `path` as they are, replacing what was there.
void writeFile(const std::filesystem::path& path, std::string_view bytes);

// The bytes of the file at `path`, or "<missing>" when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// Whether a symbolic link can be made in `directory` (Wine's
// CreateSymbolicLinkW answers that it made one and makes none).
bool canMakeSymlinks(const std::filesystem::path& directory);

// The names in `directory`, sorted.
std::vector<std::string> fileNames(const std::filesystem::path& directory);

}  // namespace qtally

#endif  // QTALLY_TESTS_SUPPORT_TEMPORARY_DIRECTORY_H_
