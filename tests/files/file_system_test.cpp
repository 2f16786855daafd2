// The operations of the file-system seam that locks, links and identities
// rest on, with the same expectations of the real file system (in a
// temporary directory) and of the in-memory one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "files/file_lock.h"
#include "files/file_system.h"
#include "files/memory_file_system.h"
#include "files/system_file_system.h"
#include "support/temporary_directory.h"

namespace qtally {
namespace {

// A directory to make files and links in, on disk or in memory.
class Board {
 public:
  // The fixture deletes its board through a pointer to this base, so the destructor has to be
  // virtual for the disk or memory behind it to be released.
  virtual ~Board() = default;
  // The file system that the helpers below fill. It knows nothing of the board's directory, so a
  // test passes it path(name), never the bare name.
  virtual FileSystem& fs() = 0;
  // The path of `name` in the board's directory.
  virtual std::string path(const std::string& name) const = 0;
  // `name` may lead into a subdirectory, as "bulletins/BLT5.ANS" does; make that directory first,
  // since a file on disk can't be created without it.
  virtual void file(const std::string& name, const std::string& contents) = 0;
  virtual void directory(const std::string& name) = 0;
  // Whether symbolic links can be made here (see canMakeSymlinks).
  virtual bool makesSymlinks() = 0;
  // `target` goes into the link as given, without path(): a relative one is read from the link's
  // own directory, and a test that wants an absolute link passes path(...) itself.
  virtual void symlink(const std::string& name, const std::string& target) = 0;
  // Unlike the target of a symbolic link, `existing` is a name on the board and goes through
  // path() too.
  virtual void hardLink(const std::string& name, const std::string& existing) = 0;
  // The target of the link `name`, or "" when it is no link.
  virtual std::string linkTarget(const std::string& name) = 0;
};

class DiskBoard : public Board {
 public:
  FileSystem& fs() override { return fs_; }
  // With the system's own separators, as the system gives a path back.
  std::string path(const std::string& name) const override {
    return (root_.path() / name).make_preferred().string();
  }
  void file(const std::string& name, const std::string& contents) override {
    // The stream is a temporary, closed at the end of the statement, so the bytes are written out
    // before the next call looks at the file.
    std::ofstream(path(name), std::ios::binary) << contents;
  }
  void directory(const std::string& name) override {
    std::filesystem::create_directory(path(name));
  }
  bool makesSymlinks() override { return canMakeSymlinks(root_.path()); }
  void symlink(const std::string& name, const std::string& target) override {
    std::error_code error;
    // The target gets the same separators as path() gives, so that a resolved name can be compared
    // with path() as a string.
    std::filesystem::create_symlink(std::filesystem::path(target).make_preferred(), path(name),
                                    error);
    // A failed ASSERT leaves only this helper, which must return void for it; the calling test is
    // marked failed but goes on.
    ASSERT_FALSE(error) << error.message();
  }
  void hardLink(const std::string& name, const std::string& existing) override {
    std::error_code error;
    std::filesystem::create_hard_link(path(existing), path(name), error);
    ASSERT_FALSE(error) << error.message();
  }
  std::string linkTarget(const std::string& name) override {
    std::error_code error;
    // read_symlink reports an error for a plain file or a missing one, which becomes the "" that
    // the interface promises.
    std::filesystem::path target = std::filesystem::read_symlink(path(name), error);
    return error ? "" : target.string();
  }

 private:
  SystemFileSystem fs_;
  TemporaryDirectory root_{"qtally-fs-"};
};

class MemoryBoard : public Board {
 public:
  MemoryBoard() { fs_.addDirectory("/board"); }
  FileSystem& fs() override { return fs_; }
  std::string path(const std::string& name) const override { return "/board/" + name; }
  void file(const std::string& name, const std::string& contents) override {
    fs_.addFile(path(name), contents);
  }
  void directory(const std::string& name) override { fs_.addDirectory(path(name)); }
  bool makesSymlinks() override { return true; }
  void symlink(const std::string& name, const std::string& target) override {
    fs_.addSymlink(path(name), target);
  }
  void hardLink(const std::string& name, const std::string& existing) override {
    fs_.addHardLink(path(name), path(existing));
  }
  std::string linkTarget(const std::string& name) override {
    return fs_.linkTarget(path(name)).value_or("");
  }

 private:
  MemoryFileSystem fs_;
};

class FileSystemSeamTest : public ::testing::TestWithParam<bool> {
 protected:
  // The parameter picks the board: true is the disk, false is memory. GoogleTest builds a new
  // fixture for each test, so no test sees the files or locks of another.
  FileSystemSeamTest() {
    if (GetParam()) {
      board_ = std::make_unique<DiskBoard>();
    } else {
      board_ = std::make_unique<MemoryBoard>();
    }
  }
  Board& board() { return *board_; }
  FileSystem& fs() { return board_->fs(); }

 private:
  std::unique_ptr<Board> board_;
};

// A second try from the same process is refused as well, so the lock belongs to the FileLock
// object and not to the process. Destroying that object is what releases it.
TEST_P(FileSystemSeamTest, LockIsExclusiveUntilReleasedAndNeedsTheFile) {
  board().file("qtally.cfg", "cfg");
  const std::string cfg = board().path("qtally.cfg");
  std::unique_ptr<FileLock> first;
  ASSERT_EQ(fs().tryLock(cfg, &first), 0);
  std::unique_ptr<FileLock> second;
  EXPECT_EQ(fs().tryLock(cfg, &second), EWOULDBLOCK);
  EXPECT_EQ(second, nullptr);
  first.reset();
  EXPECT_EQ(fs().tryLock(cfg, &second), 0);
  // Locking doesn't create the file: a missing one gives ENOENT.
  std::unique_ptr<FileLock> missing;
  EXPECT_EQ(fs().tryLock(board().path("none.cfg"), &missing), ENOENT);
}

TEST_P(FileSystemSeamTest, IdentityIsOneFileHoweverNamed) {
  board().file("CALLERS.LOG", "log");
  board().hardLink("OTHER.LOG", "CALLERS.LOG");
  board().file("TODAY.ANS", "ans");
  FileIdentity log, hard, ans;
  ASSERT_EQ(fs().identify(board().path("CALLERS.LOG"), &log), 0);
  ASSERT_EQ(fs().identify(board().path("OTHER.LOG"), &hard), 0);
  ASSERT_EQ(fs().identify(board().path("TODAY.ANS"), &ans), 0);
  EXPECT_TRUE(sameFile(log, hard));
  EXPECT_FALSE(sameFile(log, ans));
  // The count is of hard links: CALLERS.LOG and OTHER.LOG are two names of one file, while
  // TODAY.ANS has its one name.
  EXPECT_EQ(log.links, 2u);
  EXPECT_EQ(ans.links, 1u);
  FileIdentity none;
  EXPECT_EQ(fs().identify(board().path("NOWHERE"), &none), ENOENT);
  // The skip returns from the test, so it stands after the hard-link checks, which then still run
  // where symbolic links can't be made.
  if (!board().makesSymlinks()) {
    GTEST_SKIP() << "no symbolic link can be made here: the identities of links are not tried";
  }
  board().symlink("LINK.LOG", "CALLERS.LOG");
  FileIdentity soft;
  ASSERT_EQ(fs().identify(board().path("LINK.LOG"), &soft), 0);
  EXPECT_TRUE(sameFile(log, soft));
  // identify follows the link, so a dangling one is reported as missing rather than given an
  // identity of its own.
  board().symlink("DANGLING", "NOWHERE");
  EXPECT_EQ(fs().identify(board().path("DANGLING"), &none), ENOENT);
}

TEST_P(FileSystemSeamTest, ResolveFollowsAChainOfLinksToTheLastName) {
  if (!board().makesSymlinks()) GTEST_SKIP() << "no symbolic link can be made here";
  board().directory("bulletins");
  board().file("bulletins/BLT5.ANS", "ans");
  board().symlink("bulletins/NEWEST.ANS", "BLT5.ANS");  // relative to bulletins/
  // The second link has to be read from bulletins/, where it lies: TODAY.ANS leads to
  // bulletins/NEWEST.ANS, whose target BLT5.ANS then means bulletins/BLT5.ANS, not a BLT5.ANS
  // beside TODAY.ANS.
  board().symlink("TODAY.ANS", "bulletins/NEWEST.ANS");
  board().symlink("ABSOLUTE.ANS", board().path("TODAY.ANS"));
  board().symlink("DANGLING.ANS", "bulletins/BLT6.ANS");
  board().symlink("LOOP1", "LOOP2");
  board().symlink("LOOP2", "LOOP1");
  board().file("PLAIN.ANS", "plain");
  struct Case {
    const char* name;
    int error;
    std::string resolved;
    const char* why;
  } cases[] = {
      {"TODAY.ANS", 0, board().path("bulletins/BLT5.ANS"), "two links, the second relative"},
      {"ABSOLUTE.ANS", 0, board().path("bulletins/BLT5.ANS"), "an absolute link first"},
      {"DANGLING.ANS", 0, board().path("bulletins/BLT6.ANS"), "the missing file it names"},
      {"PLAIN.ANS", 0, board().path("PLAIN.ANS"), "no link: unchanged"},
      {"MISSING.ANS", 0, board().path("MISSING.ANS"), "nothing there: unchanged"},
      {"LOOP1", ELOOP, "", "a loop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.why);
    std::string resolved;
    EXPECT_EQ(fs().resolveLinks(board().path(c.name), &resolved), c.error);
    // After an error the output string is not looked at, so the loop's expected name is left
    // empty.
    if (c.error == 0) {
      EXPECT_EQ(resolved, c.resolved);
    }
  }
}

// Reading and kind() go through the link to BLT5.ANS, but rename acts on the name itself. Code
// that wants to keep a link must therefore rename onto the name resolveLinks gives.
TEST_P(FileSystemSeamTest, RenameOverALinkReplacesTheLinkOpenFollowsIt) {
  if (!board().makesSymlinks()) GTEST_SKIP() << "no symbolic link can be made here";
  board().file("BLT5.ANS", "old");
  board().symlink("TODAY.ANS", "BLT5.ANS");
  std::unique_ptr<File> file;
  ASSERT_EQ(fs().open(board().path("TODAY.ANS"), OpenMode::kRead, &file), 0);
  char bytes[8];
  EXPECT_EQ(file->read(bytes, sizeof bytes).bytes, 3u);
  EXPECT_EQ(file->close(), 0);
  EXPECT_EQ(fs().kind(board().path("TODAY.ANS")), FileKind::kRegular);
  board().file("NEW.ANS", "new");
  ASSERT_EQ(fs().rename(board().path("NEW.ANS"), board().path("TODAY.ANS")), 0);
  // "" means that TODAY.ANS is no link any more: the renamed file took the link's place.
  EXPECT_EQ(board().linkTarget("TODAY.ANS"), "");
}

// Bool() yields false and true, so each TEST_P above runs once per board, with the suffix Memory
// or Disk.
INSTANTIATE_TEST_SUITE_P(DiskAndMemory, FileSystemSeamTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Disk" : "Memory"; });

// What a signal handler calls when a run is interrupted: the new file of a
// replacement goes until it is renamed into place, and never afterwards.
TEST(UnfinishedReplacementTest, AnInterruptRemovesOnlyTheNewFileOfAReplacement) {
  // The cast holds because DiskBoard::fs() returns its SystemFileSystem member.
  DiskBoard board;
  SystemFileSystem& fs = static_cast<SystemFileSystem&>(board.fs());
  board.file("B.BUL", "old");
  std::string sibling;
  std::unique_ptr<File> file;
  ASSERT_EQ(fs.createSibling(board.path("B.BUL"), &sibling, &file), 0);
  EXPECT_EQ(file->close(), 0);
  EXPECT_EQ(fs.kind(sibling), FileKind::kRegular);
  // The call is static and takes no path, so the class itself remembers the unfinished file.
  // Closing that file did not end this: it is still removed here, while B.BUL stays.
  SystemFileSystem::removeUnfinishedSibling();
  EXPECT_EQ(fs.kind(sibling), FileKind::kMissing);
  EXPECT_EQ(fs.kind(board.path("B.BUL")), FileKind::kRegular);

  ASSERT_EQ(fs.createSibling(board.path("B.BUL"), &sibling, &file), 0);
  EXPECT_EQ(file->write("new", 3).error, 0);
  EXPECT_EQ(file->close(), 0);
  // The rename is what makes the class forget the new file. If it still remembered the name, the
  // call below would delete the file made under it afterwards.
  ASSERT_EQ(fs.rename(sibling, board.path("B.BUL")), 0);
  // Another run's file of that name, made since.
  std::ofstream(sibling) << "someone else's";
  SystemFileSystem::removeUnfinishedSibling();
  EXPECT_EQ(fs.kind(sibling), FileKind::kRegular);
}

TEST(LockWithinTest, WaitsInStepsWhileAnotherRunHoldsTheLock) {
  // heldMilliseconds is 0 when nobody else holds the lock and -1 when it is never released;
  // `paused` is the total wait expected. The tries are 100 ms apart, so a lock released after 250
  // ms is refused at 0, 100 and 200 and taken at 300. The limit of 120 seconds is 120000 ms, and
  // one more try is made when it is reached.
  struct Case {
    int heldMilliseconds;
    int error;
    std::int64_t paused;
    const char* why;
  } cases[] = {
      {0, 0, 0, "free: taken at once"},
      {250, 0, 300, "released after 250 ms: taken at the try after it"},
      {120000, 0, 120000, "released at the limit: the last try takes it"},
      {-1, EWOULDBLOCK, 120000, "held for ever: the limit, then no more tries"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    MemoryFileSystem fs;
    fs.addFile("qtally.cfg", "cfg");
    if (c.heldMilliseconds != 0) fs.holdLockElsewhere("qtally.cfg", c.heldMilliseconds);
    std::unique_ptr<FileLock> lock;
    EXPECT_EQ(lockWithin(fs, "qtally.cfg", 120, &lock), c.error);
    EXPECT_EQ(fs.pausedMilliseconds(), c.paused);
    EXPECT_EQ(lock != nullptr, c.error == 0);
    // locked() tells of a lock taken through this file system: in the last case it is false
    // although the other holder still has the file.
    EXPECT_EQ(fs.locked("qtally.cfg"), c.error == 0);
  }
}

TEST(LockWithinTest, AFailingTryEndsTheWait) {
  MemoryFileSystem fs;
  fs.addFile("qtally.cfg", "cfg");
  fs.holdLockElsewhere("qtally.cfg", 1000);
  // Pauses count as operations too: try, pause, try, pause, try makes the third try the fifth. The
  // setup calls above are not counted.
  fs.failOperation(5, EIO);  // the third try, after two pauses
  std::unique_ptr<FileLock> lock;
  // Only a held lock is waited for. Another error is returned at once, here after 200 ms, though
  // the holder would have let go at 1000 ms.
  EXPECT_EQ(lockWithin(fs, "qtally.cfg", 120, &lock), EIO);
  EXPECT_EQ(fs.pausedMilliseconds(), 200);
}

// What the in-memory disk may hold after a power cut, state by state.
TEST(MemoryCrashStateTest, UnsyncedBytesAndNamesMayBeLostSyncedOnesStay) {
  using State = MemoryFileSystem::DiskState;
  MemoryFileSystem fs;
  fs.addFile("B.BUL", "old");
  // A file put in by addFile counts as already on the disk, so there is just one possible state.
  EXPECT_EQ(fs.crashStates(), (std::vector<State>{{{"B.BUL", "old"}}}));

  // A new file renamed over the old one before its bytes were synced: the
  // rename may stand or not, and the new file come back empty, cut or NULs.
  std::string sibling;
  std::unique_ptr<File> file;
  ASSERT_EQ(fs.createSibling("B.BUL", &sibling, &file), 0);
  EXPECT_EQ(file->write("new!", 4).error, 0);
  EXPECT_EQ(file->close(), 0);
  ASSERT_EQ(fs.rename(sibling, "B.BUL"), 0);
  // Seven states: one before the new name reached the disk, three with the new file beside the old
  // one, and three with it renamed into place. The three are its contents: empty, the first half
  // of the 4 bytes, or 4 NULs.
  const std::vector<State> unsynced = fs.crashStates();
  for (const State& expected : std::vector<State>{
           {{"B.BUL", "old"}},
           {{"B.BUL", "old"}, {sibling, ""}},
           {{"B.BUL", "old"}, {sibling, "ne"}},
           {{"B.BUL", "old"}, {sibling, std::string(4, '\0')}},
           {{"B.BUL", ""}},
           {{"B.BUL", "ne"}},
           {{"B.BUL", std::string(4, '\0')}},
       }) {
    EXPECT_NE(std::find(unsynced.begin(), unsynced.end(), expected), unsynced.end());
  }
  // With each expected state found above, the size shows that there are no others, whatever order
  // they come in.
  EXPECT_EQ(unsynced.size(), 7u);

  // Synced, renamed and its directory synced: only the new file.
  ASSERT_EQ(fs.createSibling("B.BUL", &sibling, &file), 0);
  EXPECT_EQ(file->write("newer", 5).error, 0);
  // The bytes are synced before the rename, so that the name B.BUL can't come to stand for an
  // empty or cut file. The directory sync after it makes the rename itself last; without it the
  // earlier file could come back.
  EXPECT_EQ(file->sync(), 0);
  EXPECT_EQ(file->close(), 0);
  ASSERT_EQ(fs.rename(sibling, "B.BUL"), 0);
  EXPECT_EQ(fs.syncDirectoryOf("B.BUL"), 0);
  EXPECT_EQ(fs.crashStates(), (std::vector<State>{{{"B.BUL", "newer"}}}));
}

// Neither change is synced, so the disk may hold none of them, the first, or both: {A, B}, {A2, B}
// or {A2}. A state with A and without B would break the order.
TEST(MemoryCrashStateTest, NamesReachTheDiskInTheOrderTheyChanged) {
  MemoryFileSystem fs;
  fs.addFile("A", "a");
  fs.addFile("B", "b");
  ASSERT_EQ(fs.rename("A", "A2"), 0);
  ASSERT_EQ(fs.remove("B"), 0);
  for (const MemoryFileSystem::DiskState& state : fs.crashStates()) {
    // B gone means the rename of A before it stands.
    if (state.count("B") == 0) {
      EXPECT_EQ(state.count("A2"), 1u);
    }
  }
  EXPECT_EQ(fs.crashStates().size(), 3u);

  // After a crash, the operations change nothing.
  fs.crashAfter(fs.operationCount());
  std::unique_ptr<File> file;
  EXPECT_EQ(fs.open("C", OpenMode::kWrite, &file), EIO);
  EXPECT_EQ(fs.remove("A2"), EIO);
  // The failed open made no C and the failed remove left A2 in place.
  EXPECT_EQ(fs.fileNames(), std::vector<std::string>{"A2"});
}

}  // namespace
}  // namespace qtally
