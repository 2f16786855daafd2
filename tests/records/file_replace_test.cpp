#include "records/file_replace.h"

#include <gtest/gtest.h>

#include <algorithm>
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
      {"create-sibling", EACCES, "cannot create 'B.BUL': Permission denied"},
      {"write", ENOSPC, "cannot write 'B.BUL': No space left on device"},
      {"close", EIO, "cannot write 'B.BUL': Input/output error"},
      {"rename", EIO, "cannot replace 'B.BUL': Input/output error"},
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
            "cannot create 'nodir/B.BUL': No such file or directory");
  fs_.addDirectory("B.BUL");
  EXPECT_EQ(failureOf([&] { replaceFile(files_, "B.BUL", "x"); }),
            "cannot create 'B.BUL': Is a directory");
  EXPECT_TRUE(fs_.fileNames().empty());
}

// A bulletin that is a symbolic link (a board's menu pointed at its real
// bulletin file) stays a link; the file it finally names is replaced, by a
// new file in that file's own directory.
TEST_F(FileReplaceTest, ALinkStaysALinkAndTheFileItNamesIsReplaced) {
  fs_.addDirectory("bulletins");
  fs_.addFile("bulletins/BLT5.ANS", "old", 0640);
  fs_.addSymlink("bulletins/NEWEST.ANS", "BLT5.ANS");
  fs_.addSymlink("TODAY.ANS", "bulletins/NEWEST.ANS");
  replaceFile(files_, "TODAY.ANS", "new");
  EXPECT_EQ(fs_.linkTarget("TODAY.ANS"), "bulletins/NEWEST.ANS");
  EXPECT_EQ(fs_.linkTarget("bulletins/NEWEST.ANS"), "BLT5.ANS");
  EXPECT_EQ(fs_.contents("bulletins/BLT5.ANS"), "new");
  EXPECT_EQ(fs_.permissions("bulletins/BLT5.ANS"), 0640u);
  EXPECT_EQ(fs_.fileNames(), std::vector<std::string>{"bulletins/BLT5.ANS"});
  const std::vector<std::string>& ops = fs_.operations();
  EXPECT_NE(std::find(ops.begin(), ops.end(), "create-sibling bulletins/BLT5.ANS"), ops.end());

  // A dangling link gets the file it points to.
  fs_.addSymlink("TODAY.BUL", "bulletins/BLT5.BUL");
  replaceFile(files_, "TODAY.BUL", "created");
  EXPECT_EQ(fs_.linkTarget("TODAY.BUL"), "bulletins/BLT5.BUL");
  EXPECT_EQ(fs_.contents("bulletins/BLT5.BUL"), "created");
}

TEST_F(FileReplaceTest, AChainOfLinksThatLoopsFailsAndCreatesNothing) {
  fs_.addSymlink("B.BUL", "LOOP");
  fs_.addSymlink("LOOP", "B.BUL");
  EXPECT_EQ(failureOf([&] { replaceFile(files_, "B.BUL", "x"); }),
            "cannot create 'B.BUL': Too many levels of symbolic links");
  EXPECT_TRUE(fs_.fileNames().empty());
  EXPECT_EQ(fs_.linkTarget("B.BUL"), "LOOP");
}

// A file with two names would be parted from the other by a rename: it is
// written in place instead, so that both names show the new bulletin.
TEST_F(FileReplaceTest, AHardLinkedFileIsWrittenInPlace) {
  fs_.addFile("B.BUL", "old bulletin", 0604);
  fs_.addHardLink("menu/B.BUL", "B.BUL");
  replaceFile(files_, "B.BUL", "new");
  EXPECT_EQ(fs_.contents("B.BUL"), "new");
  EXPECT_EQ(fs_.contents("menu/B.BUL"), "new");
  EXPECT_EQ(fs_.permissions("menu/B.BUL"), 0604u);
  for (const std::string& op : fs_.operations()) {
    EXPECT_EQ(op.find("create-sibling"), std::string::npos) << op;
  }
  // Written in place, a failure part-way leaves the file as far as it got.
  fs_.failOn("write", "B.BUL", ENOSPC);
  EXPECT_EQ(failureOf([&] { replaceFile(files_, "B.BUL", "newer"); }),
            "cannot write 'B.BUL': No space left on device");
  EXPECT_EQ(fs_.contents("menu/B.BUL"), "");
}

}  // namespace
}  // namespace qtally
