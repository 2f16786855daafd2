// The real file system on a temporary directory of the disk.

#include "files/posix_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/temporary_directory.h"
#include "support/temporary_files.h"

namespace qtally {
namespace {

class PosixFileSystemTest : public ::testing::Test {
 protected:
  // A fatal failure in `SetUp` keeps the test body from running, so no test works with paths in a
  // directory that was not made.
  void SetUp() override { ASSERT_TRUE(dir_.made()); }

  std::string path(const std::string& name) const { return (dir_.path() / name).string(); }
  // The mask drops the file type from `st_mode` and keeps the permission, set-id and sticky bits.
  // A failed `stat` gives 0, which none of the tests uses as an expected mode.
  static unsigned modeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  // Writes `bytes` through a new sibling of `target` and renames it over
  // `target`, as a replacement does; answers the first errno, or 0.
  int replace(FileSystem& fs, const std::string& target, const std::string& bytes) {
    std::string sibling;
    std::unique_ptr<File> file;
    if (int error = fs.createSibling(target, &sibling, &file)) return error;
    const std::filesystem::path name(target);
    // A rename replaces the target in one step only within one file system, so the new file has to
    // be made in the target's own directory.
    EXPECT_EQ(std::filesystem::path(sibling).parent_path(), name.parent_path());
    // The generated name must also be one that `isSiblingName` accepts for this target, or a
    // leftover could not be told from an unrelated file.
    EXPECT_TRUE(
        isSiblingName(name.filename().string(), std::filesystem::path(sibling).filename().string()))
        << sibling;
    if (int error = file->write(bytes.data(), bytes.size()).error) return error;
    if (int error = file->sync()) return error;
    if (int error = file->close()) return error;
    if (int error = fs.rename(sibling, target)) return error;
    return fs.syncDirectoryOf(target);
  }

  TemporaryDirectory dir_;
  PosixFileSystem fs_;
};

TEST_F(PosixFileSystemTest, AReplacementKeepsThePermissionBitsOfTheFileItReplaces) {
  // Bits that no umask gives a new file, so that only a copy of them can
  // put them there.
  for (const unsigned mode : {0604u, 0640u, 0600u, 0755u}) {
    // The trace prints the mode in decimal: 0604 appears as 388, 0640 as 416, 0600 as 384 and 0755
    // as 493.
    SCOPED_TRACE(mode);
    const std::string target = path("TODAY.BUL");
    writeFile(target, "yesterday");
    // Set by `chmod` after the file is made, since the umask has no say there. All four modes let
    // the owner write, so the next round can write "yesterday" over the same file.
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    EXPECT_EQ(replace(fs_, target, "today"), 0);
    EXPECT_EQ(readFile(target), "today");
    EXPECT_EQ(modeOf(target), mode);
    EXPECT_EQ(temporaryFiles(fileNames(dir_.path())), std::vector<std::string>{});
  }
}

TEST_F(PosixFileSystemTest, AReplacementOfAMissingFileCreatesIt) {
  const std::string target = path("TODAY.ANS");
  EXPECT_EQ(replace(fs_, target, "first"), 0);
  EXPECT_EQ(readFile(target), "first");
  EXPECT_EQ(fileNames(dir_.path()), std::vector<std::string>{"TODAY.ANS"});
}

// The real file system, with the permission change failing: for root no
// file on the disk refuses it.
class FailingChangeModeFileSystem : public PosixFileSystem {
 protected:
  // `createSibling` reaches the permission change through this hook, so the failure comes after
  // the new file already exists, which is the state the test needs.
  int changeMode(int, unsigned) override { return EPERM; }
};

TEST_F(PosixFileSystemTest, AFailedPermissionChangeRemovesTheNewFile) {
  const std::string target = path("TODAY.BUL");
  writeFile(target, "yesterday");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  FailingChangeModeFileSystem fs;
  std::string sibling;
  std::unique_ptr<File> file;
  // The errno of the failed change is the answer, not that of the clean-up after it.
  EXPECT_EQ(fs.createSibling(target, &sibling, &file), EPERM);
  // No half-made file is handed out: the caller gets either 0 and a file, or an error and null.
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(fileNames(dir_.path()), std::vector<std::string>{"TODAY.BUL"});
  EXPECT_EQ(readFile(target), "yesterday");
  EXPECT_EQ(modeOf(target), 0640u);
}

// The real file system with new files named "TARGET.<try>.qtally-new", so
// that a test can put something at the names first.
class KnownNamesFileSystem : public PosixFileSystem {
 protected:
  // Attempts count from 0, so attempt 2 for "TODAY.BUL" gives "TODAY.BUL.2.qtally-new". The name
  // depends on nothing else, which lets a test fill the first few beforehand.
  std::string siblingName(const std::string& target, unsigned attempt) override {
    return target + "." + std::to_string(attempt) + std::string(kTemporarySuffix);
  }
};

// Whatever stands at a name of a new file (a run killed outright left it, or
// someone put a link there) is never opened, followed or emptied.
TEST_F(PosixFileSystemTest, WhatStandsAtANewFilesNameIsPassedOver) {
  const std::string target = path("TODAY.BUL");
  writeFile(target, "yesterday");
  writeFile(path("LOG.COPY"), "years of calls");
  // Opening through this link would write the bulletin into LOG.COPY, which is why its contents
  // are checked at the end.
  std::filesystem::create_symlink(path("LOG.COPY"), path("TODAY.BUL.0.qtally-new"));
  // A dangling link: a plain creating open would follow it and make NOWHERE. Only an exclusive
  // create refuses the name.
  std::filesystem::create_symlink(path("NOWHERE"), path("TODAY.BUL.1.qtally-new"));
  writeFile(path("TODAY.BUL.2.qtally-new"), "left");
  // Read-only bits do not stop root, so under root it is again the exclusive create, not the
  // permissions, that protects this file.
  ASSERT_EQ(::chmod(path("TODAY.BUL.2.qtally-new").c_str(), 0444), 0);
  std::filesystem::create_directory(path("TODAY.BUL.3.qtally-new"));
  KnownNamesFileSystem fs;
  std::string sibling;
  std::unique_ptr<File> file;
  ASSERT_EQ(fs.createSibling(target, &sibling, &file), 0);
  // Names 0 to 3 are taken by two links, a file and a directory, so the fifth attempt, number 4,
  // is the first free one.
  EXPECT_EQ(sibling, path("TODAY.BUL.4.qtally-new"));
  EXPECT_EQ(file->write("today", 5).error, 0);
  EXPECT_EQ(file->close(), 0);
  ASSERT_EQ(fs.rename(sibling, target), 0);
  EXPECT_EQ(readFile(target), "today");
  EXPECT_EQ(readFile(path("LOG.COPY")), "years of calls");
  EXPECT_FALSE(std::filesystem::exists(path("NOWHERE")));
  EXPECT_EQ(readFile(path("TODAY.BUL.2.qtally-new")), "left");
  EXPECT_TRUE(std::filesystem::is_directory(path("TODAY.BUL.3.qtally-new")));
}

// Two new files of one process never share a name, and each is its own.
TEST_F(PosixFileSystemTest, EveryNewFileHasANameOfItsOwn) {
  const std::string target = path("TODAY.BUL");
  std::string first;
  std::string second;
  std::unique_ptr<File> a;
  std::unique_ptr<File> b;
  // The first file is still open and in its place when the second is asked for, so the second has
  // to find another name.
  ASSERT_EQ(fs_.createSibling(target, &first, &a), 0);
  ASSERT_EQ(fs_.createSibling(target, &second, &b), 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(a->write("a", 1).error, 0);
  EXPECT_EQ(b->write("bb", 2).error, 0);
  EXPECT_EQ(a->close(), 0);
  EXPECT_EQ(b->close(), 0);
  // Contents of different length show that the two handles lead to two files, and each to the one
  // whose name was given with it.
  EXPECT_EQ(readFile(first), "a");
  EXPECT_EQ(readFile(second), "bb");
}

// Root may change any owner, so the refusal an ordinary user would meet has to be made here.
class FailingChangeOwnerFileSystem : public PosixFileSystem {
 protected:
  int changeOwner(int, unsigned, unsigned) override { return EPERM; }
};

TEST_F(PosixFileSystemTest, AReplacementKeepsTheOwnerAndGroupOrSaysItCannot) {
  const std::string target = path("TODAY.BUL");
  writeFile(target, "yesterday");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  // The rest needs `chown` to another user, which an ordinary process is refused.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file another owner";
  ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
  EXPECT_EQ(replace(fs_, target, "today"), 0);
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  // The mode is checked after the owner because the new file has to carry both; setting one must
  // not undo the other.
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  FailingChangeOwnerFileSystem fs;
  std::string sibling;
  std::unique_ptr<File> file;
  // After the replacement the target still belongs to 65534, so the new file needs a change of
  // owner and meets the failing hook. The answer is the separate value `kOwnerNotKept` and not the
  // hook's EPERM, so a caller can tell this case apart.
  EXPECT_EQ(fs.createSibling(target, &sibling, &file), kOwnerNotKept);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(fileNames(dir_.path()), std::vector<std::string>{"TODAY.BUL"});
  // A file of the process's own owner and group needs no change.
  ASSERT_EQ(::chown(target.c_str(), ::geteuid(), ::getegid()), 0);
  // The hook of this file system still fails, so a 0 here shows that no change of owner was
  // needed.
  ASSERT_EQ(fs.createSibling(target, &sibling, &file), 0);
  EXPECT_EQ(file->close(), 0);
}

TEST_F(PosixFileSystemTest, FilesAndDirectoriesAreSynced) {
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_.open(path("F"), OpenMode::kWrite, &file), 0);
  EXPECT_EQ(file->write("x", 1).error, 0);
  EXPECT_EQ(file->sync(), 0);
  EXPECT_EQ(file->close(), 0);
  EXPECT_EQ(fs_.syncDirectoryOf(path("F")), 0);
  // The directory is what gets opened and synced, so a missing one gives ENOENT whatever the
  // file's name.
  EXPECT_EQ(fs_.syncDirectoryOf(path("NODIR/F")), ENOENT);
  // A device cannot be synced.
  ASSERT_EQ(fs_.open("/dev/null", OpenMode::kWrite, &file), 0);
  // `fsync` answers EINVAL for something that has no syncing; the file passes that on and leaves
  // it to the caller whether it matters.
  EXPECT_EQ(file->sync(), EINVAL);
  EXPECT_EQ(file->close(), 0);
}

TEST_F(PosixFileSystemTest, TheNewFilesOfKilledRunsAreFoundWithTheirAge) {
  const std::string target = path("TODAY.BUL");
  writeFile(target, "b");
  // Only the first two belong to TODAY.BUL. TODAY.BULX merely begins alike, TODAY.ANS is another
  // target, and the last name lacks the suffix.
  for (const char* name : {"TODAY.BUL.qtally-new", "TODAY.BUL.77-1.qtally-new",
                           "TODAY.BULX.qtally-new", "TODAY.ANS.5-1.qtally-new", "TODAY.BUL.77-1"}) {
    writeFile(path(name), "x");
  }
  // Taken from the clock of file times, since the epoch of that clock need not be the system
  // clock's.
  const auto hourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  std::filesystem::last_write_time(path("TODAY.BUL.77-1.qtally-new"), hourAgo);
  std::vector<Sibling> found;
  ASSERT_EQ(fs_.findSiblings(target, &found), 0);
  ASSERT_EQ(found.size(), 2u);
  // A directory is read in no fixed order, so the fixed places here need a sorted answer: '7'
  // comes before 'q'.
  EXPECT_EQ(found[0].path, path("TODAY.BUL.77-1.qtally-new"));
  // The minute of tolerance allows for a slow run between setting the time and reading it.
  EXPECT_NEAR(static_cast<double>(found[0].ageSeconds), 3600, 60);
  EXPECT_EQ(found[1].path, path("TODAY.BUL.qtally-new"));
  EXPECT_LT(found[1].ageSeconds, 60);
  EXPECT_EQ(fs_.findSiblings(path("NODIR/TODAY.BUL"), &found), ENOENT);
}

TEST_F(PosixFileSystemTest, ADirectoryCannotBeOpenedInAnyMode) {
  std::filesystem::create_directory(path("DIR"));
  // `open` refuses a directory by itself only when writing is asked for; for `kRead` it would
  // succeed, so that mode needs a check of its own.
  for (const OpenMode mode : {OpenMode::kRead, OpenMode::kWrite, OpenMode::kUpdate}) {
    SCOPED_TRACE(static_cast<int>(mode));
    std::unique_ptr<File> file;
    // Reading fails at the open, not at the first read.
    EXPECT_EQ(fs_.open(path("DIR"), mode, &file), EISDIR);
    EXPECT_EQ(file, nullptr);
  }
}

TEST_F(PosixFileSystemTest, KindsOfWhatAPathNames) {
  writeFile(path("FILE"), "x");
  std::filesystem::create_directory(path("DIR"));
  std::filesystem::create_symlink(path("FILE"), path("LINK"));
  // The two odd cases are the path through a plain file, where `stat` gives ENOTDIR and not
  // ENOENT, and the empty path. Both count as missing, so a caller need not know the errno behind
  // it.
  const struct {
    std::string path;
    FileKind kind;
    const char* why;
  } cases[] = {
      {path("FILE"), FileKind::kRegular, "a plain file"},
      {path("DIR"), FileKind::kDirectory, "a directory"},
      {path("LINK"), FileKind::kRegular, "a link is followed"},
      {path("NONE"), FileKind::kMissing, "nothing there"},
      {path("FILE") + "/x", FileKind::kMissing, "a path through a plain file"},
      {"", FileKind::kMissing, "the empty path"},
      {"/dev/null", FileKind::kOther, "a device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(fs_.kind(c.path), c.kind);
  }
}

TEST_F(PosixFileSystemTest, WritesReadsSeeksAndSizesAFile) {
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_.open(path("F"), OpenMode::kWrite, &file), 0);
  EXPECT_EQ(file->write("0123456789", 10).error, 0);
  ASSERT_EQ(file->close(), 0);

  ASSERT_EQ(fs_.open(path("F"), OpenMode::kUpdate, &file), 0);
  std::uint64_t size = 0;
  EXPECT_EQ(file->size(&size), 0);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(file->seek(7), 0);
  char bytes[8] = {};
  // Eight bytes are asked for, but only three follow position 7 in a file of ten: a short count
  // without an error, and then 0 at the end.
  const IoResult read = file->read(bytes, sizeof bytes);
  EXPECT_EQ(read.error, 0);
  EXPECT_EQ(std::string(bytes, read.bytes), "789");
  EXPECT_EQ(file->read(bytes, sizeof bytes).bytes, 0u) << "0 bytes at the end";
  // An update open writes where it is, without emptying the file first.
  EXPECT_EQ(file->seek(2), 0);
  // Replaces the bytes at positions 2 and 3, so "0123456789" becomes "01ab456789" with its length
  // unchanged.
  EXPECT_EQ(file->write("ab", 2).error, 0);
  ASSERT_EQ(file->close(), 0);
  EXPECT_EQ(readFile(path("F")), "01ab456789");
}

TEST_F(PosixFileSystemTest, OperationsOnMissingFilesAnswerTheirErrno) {
  std::unique_ptr<File> file;
  EXPECT_EQ(fs_.open(path("NONE"), OpenMode::kRead, &file), ENOENT);
  EXPECT_EQ(fs_.open("", OpenMode::kRead, &file), ENOENT);
  // `kWrite` creates a missing file but not a missing directory.
  EXPECT_EQ(fs_.open(path("NODIR/F"), OpenMode::kWrite, &file), ENOENT);
  EXPECT_EQ(fs_.remove(path("NONE")), ENOENT);
  EXPECT_EQ(fs_.rename(path("NONE"), path("OTHER")), ENOENT);
  std::string sibling;
  // A name already taken leads to another attempt; a missing directory ends the search with its
  // errno.
  EXPECT_EQ(fs_.createSibling(path("NODIR/F"), &sibling, &file), ENOENT);
  EXPECT_EQ(fs_.createSibling("", &sibling, &file), ENOENT);
}

}  // namespace
}  // namespace qtally

namespace qtally {
namespace {

TEST_F(PosixFileSystemTest, AProbeTellsWhatAWriteWouldMeetAndTouchesNothing) {
  std::filesystem::create_directory(dir_.path() / "DIR");
  writeFile(path("FILE"), "kept");
  struct Case {
    std::string path;
    int error;
    // The step the probe had reached when it ended, on success as well as on failure.
    ProbeStep step;
    const char* why;
  };
  // An existing file ends at `kRemove`, a new one at `kOpen`, both with 0. /dev/full can be opened
  // but fails each write with ENOSPC, so its step is `kWrite`. FILE/NEW gives ENOTDIR here, though
  // `kind` calls such a path missing.
  const Case kCases[] = {
      {path("NEW"), 0, ProbeStep::kOpen, "a new file in a directory that may be written"},
      {path("FILE"), 0, ProbeStep::kRemove, "a file there already"},
      {path("NODIR/NEW"), ENOENT, ProbeStep::kOpen, "a directory that does not exist"},
      {path("DIR"), EISDIR, ProbeStep::kOpen, "a directory"},
      {path("FILE/NEW"), ENOTDIR, ProbeStep::kOpen, "a file in a directory's place"},
      {"", ENOENT, ProbeStep::kOpen, "an empty path"},
      {"/dev/null", 0, ProbeStep::kWrite, "a device that takes every write"},
      {"/dev/full", ENOSPC, ProbeStep::kWrite, "a device that takes none"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // Set afresh in each round, so that a step left by the case before cannot pass for this one's.
    ProbeStep step = ProbeStep::kOpen;
    EXPECT_EQ(fs_.probeWrite(c.path, &step), c.error);
    EXPECT_EQ(step, c.step);
  }
  // NEW is not in the list: whatever the probe does to learn its answer, no file may remain from
  // it.
  EXPECT_EQ(fileNames(dir_.path()), (std::vector<std::string>{"DIR", "FILE"}));
  EXPECT_EQ(readFile(path("FILE")), "kept");
}

}  // namespace
}  // namespace qtally
