#ifndef QTALLY_TESTS_SUPPORT_TEMPORARY_FILES_H_
#define QTALLY_TESTS_SUPPORT_TEMPORARY_FILES_H_

#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"

namespace qtally {

// The name of the file that a replacement of `target` writes first.
inline std::string temporaryFileOf(std::string_view target) {
  return std::string(target) + std::string(kTemporarySuffix);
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
