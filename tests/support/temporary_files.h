#ifndef QTALLY_TESTS_SUPPORT_TEMPORARY_FILES_H_
#define QTALLY_TESTS_SUPPORT_TEMPORARY_FILES_H_

#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"

namespace qtally {

// The name of the new file that the first replacement of `target` on a
// MemoryFileSystem writes (its tag counts from 1 over the file system's life).
inline std::string temporaryFileOf(std::string_view target) {
  return std::string(target) + ".1" + std::string(kTemporarySuffix);
}

// The file a new file named `name` replaces: `name` without its tag and
// suffix; `name` itself when it is no such file.
inline std::string targetOfTemporary(const std::string& name) {
  if (!std::string_view(name).ends_with(kTemporarySuffix)) return name;
  const std::string rest = name.substr(0, name.size() - kTemporarySuffix.size());
  const std::size_t dot = rest.rfind('.');
  return dot == std::string::npos ? rest : rest.substr(0, dot);
}

// The names among `names` that are such files, left by a replacement.
inline std::vector<std::string> temporaryFiles(const std::vector<std::string>& names) {
  std::vector<std::string> found;
  for (const std::string& name : names) {
    if (std::string_view(name).ends_with(kTemporarySuffix)) found.push_back(name);
  }
  return found;
}

}  // namespace qtally

#endif  // QTALLY_TESTS_SUPPORT_TEMPORARY_FILES_H_
