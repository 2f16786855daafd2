#ifndef QTALLY_TESTS_TALLY_TALLY_FIXTURE_H_
#define QTALLY_TESTS_TALLY_TALLY_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_table.h"
#include "files/memory_file_system.h"
#include "support/failure_of.h"

namespace qtally {

// One record of a tally file: a name and its count.
struct TallyEntry {
  std::string name;
  int count;
};

// The bytes of a download list or unique list: one "NAME" record per name.
inline std::string nameRecords(const std::vector<std::string>& names) {
  std::string bytes;
  for (const std::string& name : names) bytes += "\"" + name + "\"\r\n";
  return bytes;
}

// The bytes of a tally file: one "NAME",count record per entry.
inline std::string tallyRecords(const std::vector<TallyEntry>& entries) {
  std::string bytes;
  for (const TallyEntry& e : entries) {
    bytes += "\"" + e.name + "\"," + std::to_string(e.count) + "\r\n";
  }
  return bytes;
}

// A name for the n-th entry of a made-up tally: "F0007.ZIP".
inline std::string fileName(int n) {
  char name[24];  // room for any int
  std::snprintf(name, sizeof name, "F%04d.ZIP", n);
  return name;
}

// The in-memory file system of a run and its file table.
class TallyTest : public ::testing::Test {
 protected:
  std::string contentsOf(const std::string& path) const {
    return fs_.contents(path).value_or("<missing>");
  }

  // How often `operation` ("open-read file1.dat", ...) appears in the log.
  std::size_t operationsLike(std::string_view operation) const {
    std::size_t n = 0;
    for (const std::string& op : fs_.operations()) n += op == operation;
    return n;
  }

  MemoryFileSystem fs_;
  FileTable files_{fs_};
};

}  // namespace qtally

#endif  // QTALLY_TESTS_TALLY_TALLY_FIXTURE_H_
