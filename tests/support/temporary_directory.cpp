/*
 * Gives each test a directory of its own and small helpers to fill and inspect it. The constructor
 * reports trouble through an empty path_ instead of an exception, so a test asks made() before it
 * uses path(), and the destructor removes only what was made.
 */
#include "support/temporary_directory.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace qtally {

TemporaryDirectory::TemporaryDirectory(std::string_view prefix) {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return;
  std::random_device random;
  // Only a name that is already taken leads to another attempt; an error ends the search with
  // path_ still empty.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::ostringstream name;
    name << prefix << std::hex << random() << random();
    const std::filesystem::path candidate = base / name.str();
    // False, with no error, when the name is taken already.
    if (std::filesystem::create_directory(candidate, error)) {
      std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, error);
      path_ = candidate;
      return;
    }
    if (error) return;
  }
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (made()) std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool canMakeSymlinks(const std::filesystem::path& directory) {
  std::error_code error;
  const std::filesystem::path probe = directory / "symlink-probe";
  std::filesystem::create_symlink("nowhere", probe, error);
  // The link's target need not exist: is_symlink looks at the link itself, so a dangling one
  // counts.
  const bool made = !error && std::filesystem::is_symlink(probe, error);
  std::filesystem::remove(probe, error);
  return made;
}

std::vector<std::string> fileNames(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator gives entries in no specified order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qtally
