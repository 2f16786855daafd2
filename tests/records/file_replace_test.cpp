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
  replaceFile(files_, "B.BUL", "new bytes", Durability::kSynced);
  EXPECT_EQ(fs_.contents("B.BUL"), "new bytes");
  EXPECT_EQ(fs_.permissions("B.BUL"), 0640u);
  EXPECT_EQ(fs_.fileNames(), std::vector<std::string>{"B.BUL"});
  replaceFile(files_, "C.BUL", "created", Durability::kSynced);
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
      {"sync", EIO, "cannot write 'B.BUL': Input/output error"},
      {"close", EIO, "cannot write 'B.BUL': Input/output error"},
      {"rename", EIO, "cannot replace 'B.BUL': Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    MemoryFileSystem fs;
    FileTable files(fs);
    fs.addFile("B.BUL", "old");
    fs.failOn(c.operation, "", c.error);
    EXPECT_EQ(failureOf([&] { replaceFile(files, "B.BUL", "new", Durability::kSynced); }),
              c.message);
    EXPECT_EQ(fs.contents("B.BUL"), "old");
    EXPECT_EQ(fs.fileNames(), std::vector<std::string>{"B.BUL"});
  }
}

TEST_F(FileReplaceTest, TheNewFileIsSyncedBeforeTheRenameAndItsDirectoryAfter) {
  fs_.addDirectory("bulletins");
  fs_.addFile("bulletins/B.BUL", "old");
  replaceFile(files_, "bulletins/B.BUL", "new", Durability::kSynced);
  std::vector<std::string> steps;
  for (const std::string& op : fs_.operations()) {
    if (op.rfind("resolve ", 0) != 0 && op.rfind("identify ", 0) != 0) steps.push_back(op);
  }
  EXPECT_EQ(steps, (std::vector<std::string>{
                       "create-sibling bulletins/B.BUL",
                       "write bulletins/B.BUL.1.qtally-new",
                       "sync bulletins/B.BUL.1.qtally-new",
                       "close bulletins/B.BUL.1.qtally-new",
                       "rename bulletins/B.BUL.1.qtally-new bulletins/B.BUL",
                       "sync-directory bulletins/B.BUL",
                   }));
  // A work file is not synced: the next run's reset removes what is left.
  replaceFile(files_, "file3.dat", "tally", Durability::kUnsynced);
  for (const std::string& op : fs_.operations()) {
    if (op.find("file3.dat") != std::string::npos) {
      EXPECT_EQ(op.rfind("sync", 0), std::string::npos) << op;
    }
  }
  EXPECT_EQ(fs_.contents("file3.dat"), "tally");
}

TEST_F(FileReplaceTest, ADirectoryThatCannotBeSyncedIsPassedOverAndOneThatFailsFailsTheRun) {
  struct Case {
    int error;
    const char* message;
  } cases[] = {
      {EINVAL, "no failure"},
      {ENOTSUP, "no failure"},
      {EROFS, "no failure"},
      {EIO,
       "cannot sync the directory of 'B.BUL': Input/output error; the new file is in place but "
       "may not survive a power cut"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    MemoryFileSystem fs;
    FileTable files(fs);
    fs.addFile("B.BUL", "old");
    fs.failOn("sync-directory", "", c.error);
    EXPECT_EQ(failureOf([&] { replaceFile(files, "B.BUL", "new", Durability::kSynced); }),
              c.message);
    EXPECT_EQ(fs.contents("B.BUL"), "new");
    EXPECT_EQ(fs.fileNames(), std::vector<std::string>{"B.BUL"});
  }
}

// A run as root over the board user's bulletins gives the new files that
// user and group; a run that may not give them writes the file in place, so
// that it keeps its owner.
TEST_F(FileReplaceTest, TheOwnerAndGroupAreKeptOrTheFileIsWrittenInPlace) {
  const MemoryFileSystem::Owner board{1000, 100};
  fs_.addFile("B.BUL", "old", 0640);
  fs_.setOwner("B.BUL", board);
  replaceFile(files_, "B.BUL", "by root", Durability::kSynced);
  EXPECT_EQ(fs_.contents("B.BUL"), "by root");
  EXPECT_EQ(fs_.owner("B.BUL"), board);
  EXPECT_EQ(fs_.permissions("B.BUL"), 0640u);

  FileIdentity before;
  ASSERT_EQ(fs_.identify("B.BUL", &before), 0);
  fs_.runAs({1001, 1001}, false);
  replaceFile(files_, "B.BUL", "by another user", Durability::kSynced);
  EXPECT_EQ(fs_.contents("B.BUL"), "by another user");
  EXPECT_EQ(fs_.owner("B.BUL"), board);
  FileIdentity after;
  ASSERT_EQ(fs_.identify("B.BUL", &after), 0);
  EXPECT_TRUE(sameFile(before, after));
  EXPECT_EQ(fs_.fileNames(), std::vector<std::string>{"B.BUL"});
  const std::vector<std::string>& ops = fs_.operations();
  EXPECT_NE(std::find(ops.begin(), ops.end(), "sync B.BUL"), ops.end());

  // A file of the process's own owner is replaced as usual.
  fs_.addFile("OWN.BUL", "old");
  fs_.setOwner("OWN.BUL", {1001, 1001});
  replaceFile(files_, "OWN.BUL", "new", Durability::kSynced);
  EXPECT_EQ(fs_.contents("OWN.BUL"), "new");
  EXPECT_NE(std::find(ops.begin(), ops.end(), "rename OWN.BUL.2.qtally-new OWN.BUL"), ops.end());
}

// A run killed outright leaves its new file; a later run never opens,
// follows or empties it, and takes a name of its own.
TEST_F(FileReplaceTest, ALeftoverOrALinkAtANewFilesNameIsLeftAlone) {
  fs_.addFile("B.BUL", "old");
  fs_.addFile("B.BUL.1.qtally-new", "left by a killed run", 0444);
  fs_.addFile("LOG.COPY", "calls");
  fs_.addSymlink("B.BUL.2.qtally-new", "LOG.COPY");
  fs_.addDirectory("B.BUL.3.qtally-new");
  replaceFile(files_, "B.BUL", "new", Durability::kSynced);
  EXPECT_EQ(fs_.contents("B.BUL"), "new");
  EXPECT_EQ(fs_.contents("B.BUL.1.qtally-new"), "left by a killed run");
  EXPECT_EQ(fs_.contents("LOG.COPY"), "calls");
  EXPECT_EQ(fs_.linkTarget("B.BUL.2.qtally-new"), "LOG.COPY");
  const std::vector<std::string>& ops = fs_.operations();
  EXPECT_NE(std::find(ops.begin(), ops.end(), "rename B.BUL.4.qtally-new B.BUL"), ops.end());
}

TEST_F(FileReplaceTest, AMissingDirectoryOrADirectoryInTheWayFails) {
  EXPECT_EQ(failureOf([&] { replaceFile(files_, "nodir/B.BUL", "x", Durability::kSynced); }),
            "cannot create 'nodir/B.BUL': No such file or directory");
  fs_.addDirectory("B.BUL");
  EXPECT_EQ(failureOf([&] { replaceFile(files_, "B.BUL", "x", Durability::kSynced); }),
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
  replaceFile(files_, "TODAY.ANS", "new", Durability::kSynced);
  EXPECT_EQ(fs_.linkTarget("TODAY.ANS"), "bulletins/NEWEST.ANS");
  EXPECT_EQ(fs_.linkTarget("bulletins/NEWEST.ANS"), "BLT5.ANS");
  EXPECT_EQ(fs_.contents("bulletins/BLT5.ANS"), "new");
  EXPECT_EQ(fs_.permissions("bulletins/BLT5.ANS"), 0640u);
  EXPECT_EQ(fs_.fileNames(), std::vector<std::string>{"bulletins/BLT5.ANS"});
  const std::vector<std::string>& ops = fs_.operations();
  EXPECT_NE(std::find(ops.begin(), ops.end(), "create-sibling bulletins/BLT5.ANS"), ops.end());

  // A dangling link gets the file it points to.
  fs_.addSymlink("TODAY.BUL", "bulletins/BLT5.BUL");
  replaceFile(files_, "TODAY.BUL", "created", Durability::kSynced);
  EXPECT_EQ(fs_.linkTarget("TODAY.BUL"), "bulletins/BLT5.BUL");
  EXPECT_EQ(fs_.contents("bulletins/BLT5.BUL"), "created");
}

TEST_F(FileReplaceTest, AChainOfLinksThatLoopsFailsAndCreatesNothing) {
  fs_.addSymlink("B.BUL", "LOOP");
  fs_.addSymlink("LOOP", "B.BUL");
  EXPECT_EQ(failureOf([&] { replaceFile(files_, "B.BUL", "x", Durability::kSynced); }),
            "cannot create 'B.BUL': Too many levels of symbolic links");
  EXPECT_TRUE(fs_.fileNames().empty());
  EXPECT_EQ(fs_.linkTarget("B.BUL"), "LOOP");
}

// A file with two names would be parted from the other by a rename: it is
// written in place instead, so that both names show the new bulletin, and
// synced before it is closed.
TEST_F(FileReplaceTest, AHardLinkedFileIsWrittenInPlace) {
  fs_.addFile("B.BUL", "old bulletin", 0604);
  fs_.addHardLink("menu/B.BUL", "B.BUL");
  replaceFile(files_, "B.BUL", "new", Durability::kSynced);
  EXPECT_EQ(fs_.contents("B.BUL"), "new");
  EXPECT_EQ(fs_.contents("menu/B.BUL"), "new");
  EXPECT_EQ(fs_.permissions("menu/B.BUL"), 0604u);
  for (const std::string& op : fs_.operations()) {
    EXPECT_EQ(op.find("create-sibling"), std::string::npos) << op;
  }
  const std::vector<std::string>& ops = fs_.operations();
  ASSERT_GE(ops.size(), 2u);
  EXPECT_EQ(ops[ops.size() - 2], "sync B.BUL");
  EXPECT_EQ(ops.back(), "close B.BUL");
  // Written in place, a failure part-way leaves the file as far as it got.
  fs_.failOn("write", "B.BUL", ENOSPC);
  EXPECT_EQ(failureOf([&] { replaceFile(files_, "B.BUL", "newer", Durability::kSynced); }),
            "cannot write 'B.BUL': No space left on device");
  EXPECT_EQ(fs_.contents("menu/B.BUL"), "");
}

}  // namespace
}  // namespace qtally
