#include "records/file_replace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "files/file_table.h"
#include "files/memory_file_system.h"
#include "support/failure_of.h"

namespace qtally {
namespace {

class FileReplaceTest : public ::testing::Test {
 protected:
  MemoryFileSystem fs_;
  FileTable files_{fs_};
};

TEST_F(FileReplaceTest, ReplacesWholeAndKeepsThePermissionBits) {
  fs_.addFile("B.BUL", "old", 0640);
  replaceFile(files_, "B.BUL", "new bytes");
  EXPECT_EQ(fs_.contents("B.BUL"), "new bytes");
  EXPECT_EQ(fs_.permissions("B.BUL"), 0640u);
  EXPECT_EQ(fs_.fileNames(), std::vector<std::string>{"B.BUL"});
  replaceFile(files_, "C.BUL", "created");
  EXPECT_EQ(fs_.contents("C.BUL"), "created");
}

TEST_F(FileReplaceTest, AnyFailureLeavesTheEarlierFileAndNoNewOne) {
  struct Case {
    const char* operation;
    int error;
    const char* message;
  } cases[] = {
      {"create-sibling", EACCES, "cannot create B.BUL: Permission denied"},
      {"write", ENOSPC, "cannot write B.BUL: No space left on device"},
      {"close", EIO, "cannot write B.BUL: Input/output error"},
      {"rename", EIO, "cannot replace B.BUL: Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    MemoryFileSystem fs;
    FileTable files(fs);
    fs.addFile("B.BUL", "old");
    fs.failOn(c.operation, "", c.error);
    EXPECT_EQ(failureOf([&] { replaceFile(files, "B.BUL", "new"); }), c.message);
    EXPECT_EQ(fs.contents("B.BUL"), "old");
    EXPECT_EQ(fs.fileNames(), std::vector<std::string>{"B.BUL"});
  }
}

TEST_F(FileReplaceTest, AMissingDirectoryOrADirectoryInTheWayFails) {
  EXPECT_EQ(failureOf([&] { replaceFile(files_, "nodir/B.BUL", "x"); }),
            "cannot create nodir/B.BUL: No such file or directory");
  fs_.addDirectory("B.BUL");
  EXPECT_EQ(failureOf([&] { replaceFile(files_, "B.BUL", "x"); }),
            "cannot create B.BUL: Is a directory");
  EXPECT_TRUE(fs_.fileNames().empty());
}

}  // namespace
}  // namespace qtally
