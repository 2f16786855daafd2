// The real file system on a temporary directory of the disk.

#include "files/posix_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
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
  void SetUp() override { ASSERT_TRUE(dir_.made()); }

  std::string path(const std::string& name) const { return (dir_.path() / name).string(); }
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
    EXPECT_EQ(sibling, temporaryFileOf(target));
    if (int error = file->write(bytes.data(), bytes.size()).error) return error;
    if (int error = file->close()) return error;
    return fs.rename(sibling, target);
  }

  TemporaryDirectory dir_;
  PosixFileSystem fs_;
};

TEST_F(PosixFileSystemTest, AReplacementKeepsThePermissionBitsOfTheFileItReplaces) {
  // Bits that no umask gives a new file, so that only a copy of them can
  // put them there.
  for (const unsigned mode : {0604u, 0640u, 0600u, 0755u}) {
    SCOPED_TRACE(mode);
    const std::string target = path("TODAY.BUL");
    writeFile(target, "yesterday");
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
  int changeMode(const std::string&, unsigned) override { return EPERM; }
};

TEST_F(PosixFileSystemTest, AFailedPermissionChangeRemovesTheNewFile) {
  const std::string target = path("TODAY.BUL");
  writeFile(target, "yesterday");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  FailingChangeModeFileSystem fs;
  std::string sibling;
  std::unique_ptr<File> file;
  EXPECT_EQ(fs.createSibling(target, &sibling, &file), EPERM);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(fileNames(dir_.path()), std::vector<std::string>{"TODAY.BUL"});
  EXPECT_EQ(readFile(target), "yesterday");
  EXPECT_EQ(modeOf(target), 0640u);
}

TEST_F(PosixFileSystemTest, ADirectoryInTheWayOfTheNewFileFailsAndLeavesTheTarget) {
  const std::string target = path("TODAY.BUL");
  writeFile(target, "yesterday");
  std::filesystem::create_directory(temporaryFileOf(target));
  EXPECT_EQ(replace(fs_, target, "today"), EISDIR);
  EXPECT_EQ(readFile(target), "yesterday");
  EXPECT_TRUE(std::filesystem::is_directory(temporaryFileOf(target)));
}

TEST_F(PosixFileSystemTest, ADirectoryCannotBeOpenedInAnyMode) {
  std::filesystem::create_directory(path("DIR"));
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
  const IoResult read = file->read(bytes, sizeof bytes);
  EXPECT_EQ(read.error, 0);
  EXPECT_EQ(std::string(bytes, read.bytes), "789");
  EXPECT_EQ(file->read(bytes, sizeof bytes).bytes, 0u) << "0 bytes at the end";
  // An update open writes where it is, without emptying the file first.
  EXPECT_EQ(file->seek(2), 0);
  EXPECT_EQ(file->write("ab", 2).error, 0);
  ASSERT_EQ(file->close(), 0);
  EXPECT_EQ(readFile(path("F")), "01ab456789");
}

TEST_F(PosixFileSystemTest, OperationsOnMissingFilesAnswerTheirErrno) {
  std::unique_ptr<File> file;
  EXPECT_EQ(fs_.open(path("NONE"), OpenMode::kRead, &file), ENOENT);
  EXPECT_EQ(fs_.open("", OpenMode::kRead, &file), ENOENT);
  EXPECT_EQ(fs_.open(path("NODIR/F"), OpenMode::kWrite, &file), ENOENT);
  EXPECT_EQ(fs_.remove(path("NONE")), ENOENT);
  EXPECT_EQ(fs_.rename(path("NONE"), path("OTHER")), ENOENT);
  std::string sibling;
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
    ProbeStep step;
    const char* why;
  };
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
    ProbeStep step = ProbeStep::kOpen;
    EXPECT_EQ(fs_.probeWrite(c.path, &step), c.error);
    EXPECT_EQ(step, c.step);
  }
  EXPECT_EQ(fileNames(dir_.path()), (std::vector<std::string>{"DIR", "FILE"}));
  EXPECT_EQ(readFile(path("FILE")), "kept");
}

}  // namespace
}  // namespace qtally
