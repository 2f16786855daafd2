// Every call of a forwarding file system, and of a forwarding file, reaches
// the inner one with its arguments, and its answer comes back unchanged.

#include "files/forwarding_file_system.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/file_system.h"

namespace qtally {
namespace {

// Notes each call with its arguments and answers with a value of its own.
class NotingFile : public File {
 public:
  // `calls` stays the caller's: the file only notes into it, so the list has to outlive the file.
  explicit NotingFile(std::vector<std::string>& calls) : calls_(calls) {}
  IoResult read(char* data, std::size_t size) override {
    calls_.push_back("read " + std::to_string(size));
    // The first byte is written whatever `size` says, so the buffer must hold at least one. `read`
    // leaves 'r' and `readAt` 'p', which tells the two apart by the data as well as by the note.
    data[0] = 'r';
    // A count and an error together, so that a wrapper that passes on only one of them is caught.
    return {1, 11};
  }
  IoResult readAt(std::uint64_t offset, char* data, std::size_t size) override {
    calls_.push_back("readAt " + std::to_string(offset) + " " + std::to_string(size));
    data[0] = 'p';
    return {1, 17};
  }
  IoResult write(const char* data, std::size_t size) override {
    // The note holds the bytes themselves, cut by `size`, since `data` need not end in a zero:
    // "xyz" with 3 gives "write xyz".
    calls_.push_back("write " + std::string(data, size));
    return {size, 12};
  }
  int seek(std::uint64_t offset) override {
    calls_.push_back("seek " + std::to_string(offset));
    return 13;
  }
  int size(std::uint64_t* size) override {
    calls_.push_back("size");
    *size = 99;
    return 14;
  }
  int sync() override {
    calls_.push_back("sync");
    return 16;
  }
  int close() override {
    calls_.push_back("close");
    return 15;
  }

 private:
  std::vector<std::string>& calls_;
};

// It does nothing when it goes; the test asks only whether a lock came back at all.
class NotingLock : public FileLock {};

// The `int` answers run from 1 to 11 with none used twice, so a call that lands in the wrong
// method shows in its answer as well as in its note.
class NotingFileSystem : public FileSystem {
 public:
  // Each file made here keeps a reference to this list, so the file system must outlive its files.
  // In the test `inner` is declared first and therefore goes last.
  std::vector<std::string> calls;

  int open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override {
    // An enum class does not print by itself, so the mode is noted as its number;
    // `OpenMode::kUpdate` appears as 2 in "open a 2".
    calls.push_back("open " + path + " " + std::to_string(static_cast<int>(mode)));
    *file = std::make_unique<NotingFile>(calls);
    return 1;
  }
  int createSibling(const std::string& target, std::string* path,
                    std::unique_ptr<File>* file) override {
    calls.push_back("createSibling " + target);
    *path = target + ".new";
    *file = std::make_unique<NotingFile>(calls);
    return 2;
  }
  int findSiblings(const std::string& target, std::vector<Sibling>* found) override {
    calls.push_back("findSiblings " + target);
    *found = {{target + ".1-1.qtally-new", 60}};
    return 9;
  }
  int syncDirectoryOf(const std::string& path) override {
    calls.push_back("syncDirectoryOf " + path);
    return 10;
  }
  int remove(const std::string& path) override {
    calls.push_back("remove " + path);
    return 3;
  }
  FileKind kind(const std::string& path) override {
    calls.push_back("kind " + path);
    return FileKind::kOther;
  }
  int probeWrite(const std::string& path, ProbeStep* step) override {
    calls.push_back("probeWrite " + path);
    *step = ProbeStep::kRemove;
    return 11;
  }
  int rename(const std::string& from, const std::string& to) override {
    calls.push_back("rename " + from + " " + to);
    return 4;
  }
  int tryLock(const std::string& path, std::unique_ptr<FileLock>* lock) override {
    calls.push_back("tryLock " + path);
    *lock = std::make_unique<NotingLock>();
    return 5;
  }
  // There is no answer to compare and no real wait, so the note is the only sign that the number
  // came through.
  void pause(int milliseconds) override {
    calls.push_back("pause " + std::to_string(milliseconds));
  }
  int identify(const std::string& path, FileIdentity* identity) override {
    calls.push_back("identify " + path);
    *identity = {7, 8, 9};
    return 6;
  }
  int resolveLinks(const std::string& path, std::string* resolved) override {
    calls.push_back("resolveLinks " + path);
    *resolved = "resolved";
    return 7;
  }
  int currentDirectory(std::string* path) override {
    calls.push_back("currentDirectory");
    *path = "/here";
    return 8;
  }
};

TEST(ForwardingFileSystemTest, PassesEveryCallOnAndItsAnswerBack) {
  NotingFileSystem inner;
  ForwardingFileSystem fs(inner);
  // The calls go through the base class, so that what runs is the override that code holding a
  // plain `FileSystem` would reach.
  FileSystem& seam = fs;

  std::unique_ptr<File> file;
  EXPECT_EQ(seam.open("a", OpenMode::kUpdate, &file), 1);
  ASSERT_TRUE(file);
  std::string path;
  std::unique_ptr<File> sibling;
  EXPECT_EQ(seam.createSibling("b", &path, &sibling), 2);
  EXPECT_EQ(path, "b.new");
  EXPECT_TRUE(sibling);
  std::vector<Sibling> siblings;
  EXPECT_EQ(seam.findSiblings("s", &siblings), 9);
  // Stops the test on a wrong count, because `siblings[0]` of an empty vector is undefined.
  ASSERT_EQ(siblings.size(), 1u);
  EXPECT_EQ(siblings[0].ageSeconds, 60);
  EXPECT_EQ(seam.syncDirectoryOf("t"), 10);
  EXPECT_EQ(seam.remove("c"), 3);
  EXPECT_EQ(seam.kind("d"), FileKind::kOther);
  // Starts at another value than the `kRemove` the inner one sets, so an out parameter that is not
  // passed through shows.
  ProbeStep step = ProbeStep::kOpen;
  EXPECT_EQ(seam.probeWrite("p", &step), 11);
  EXPECT_EQ(step, ProbeStep::kRemove);
  EXPECT_EQ(seam.rename("e", "f"), 4);
  std::unique_ptr<FileLock> lock;
  EXPECT_EQ(seam.tryLock("g", &lock), 5);
  EXPECT_TRUE(lock);
  seam.pause(250);
  FileIdentity identity;
  EXPECT_EQ(seam.identify("h", &identity), 6);
  // The middle number of {7, 8, 9}; a shifted or unfilled identity would hardly give 8.
  EXPECT_EQ(identity.inode, 8u);
  std::string resolved;
  EXPECT_EQ(seam.resolveLinks("i", &resolved), 7);
  EXPECT_EQ(resolved, "resolved");
  std::string here;
  EXPECT_EQ(seam.currentDirectory(&here), 8);
  EXPECT_EQ(here, "/here");

  // Comparing the whole list catches a call that is missing, doubled or out of order, not only a
  // wrong argument. The opened files add nothing, as none of their methods is called.
  EXPECT_EQ(inner.calls, (std::vector<std::string>{
                             "open a 2", "createSibling b", "findSiblings s", "syncDirectoryOf t",
                             "remove c", "kind d", "probeWrite p", "rename e f", "tryLock g",
                             "pause 250", "identify h", "resolveLinks i", "currentDirectory"}));
}

TEST(ForwardingFileTest, PassesEveryCallOnAndItsAnswerBack) {
  std::vector<std::string> calls;
  // The forwarding file takes ownership of the inner one, so the test can look at it only through
  // `calls`, which is declared earlier and lives longer.
  ForwardingFile forwarding(std::make_unique<NotingFile>(calls));
  File& file = forwarding;

  // Goes from 0 to 'r' to 'p', so each of the two reads has to write through the caller's own
  // pointer.
  char byte = 0;
  const IoResult read = file.read(&byte, 1);
  EXPECT_EQ(read.bytes, 1u);
  EXPECT_EQ(read.error, 11);
  EXPECT_EQ(byte, 'r');
  const IoResult positioned = file.readAt(7, &byte, 1);
  EXPECT_EQ(positioned.bytes, 1u);
  EXPECT_EQ(positioned.error, 17);
  EXPECT_EQ(byte, 'p');
  const IoResult written = file.write("xyz", 3);
  EXPECT_EQ(written.bytes, 3u);
  EXPECT_EQ(written.error, 12);
  EXPECT_EQ(file.seek(42), 13);
  std::uint64_t size = 0;
  EXPECT_EQ(file.size(&size), 14);
  EXPECT_EQ(size, 99u);
  EXPECT_EQ(file.sync(), 16);
  EXPECT_EQ(file.close(), 15);

  EXPECT_EQ(calls, (std::vector<std::string>{"read 1", "readAt 7 1", "write xyz", "seek 42", "size",
                                             "sync", "close"}));
}

}  // namespace
}  // namespace qtally
