// The Windows file system on a real directory: sharing with the board's own
// programs, sizes past 4 GiB, the errno values of its failures, devices,
// read-only and in-use bulletins, and paths in the OEM code page.

#include "files/windows_file_system.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/failure.h"

namespace qtally {
namespace {

namespace stdfs = std::filesystem;

// A Win32 handle closed when it goes.
class Handle {
 public:
  // Takes over the handle. `CreateFileW` reports failure as INVALID_HANDLE_VALUE and not as null,
  // so that value stands for "nothing to close".
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { close(); }
  // A copy would close the same handle twice. `openOther` can still return one by value, since
  // C++17 builds the result in the caller's place without a copy.
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  void close() {
    if (valid()) CloseHandle(handle_);
    // Marks the handle as gone, so a test may close early to let a file go and the destructor then
    // does nothing.
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// Opens a file in the test as another program would.
Handle openOther(const wchar_t* path, DWORD access, DWORD share) {
  return Handle(
      CreateFileW(path, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

class WindowsFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id as well: a random device of the 32-bit runtime may give
    // test programs started at once the same numbers.
    std::random_device random;
    // Remembered before the change below, so that `TearDown` can go back.
    home_ = stdfs::current_path();
    dir_ =
        stdfs::temp_directory_path() / ("qtally-windows-" + std::to_string(GetCurrentProcessId()) +
                                        "-" + std::to_string(random()) + std::to_string(random()));
    stdfs::create_directories(dir_);
    // The tests then use bare names such as "TODAY.BUL", which is also how they check paths
    // without a directory part.
    stdfs::current_path(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    // Windows does not remove a directory that is a process's current one, so the test has to
    // leave it first.
    stdfs::current_path(home_, ignored);
    for (const auto& entry : stdfs::recursive_directory_iterator(dir_, ignored)) {
      // Several tests leave read-only files, which Windows refuses to delete until the attribute
      // is off.
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    stdfs::remove_all(dir_, ignored);
  }

  // A failed ASSERT returns from this helper only; the test that called it goes on, with the
  // failure recorded.
  void put(const std::string& path, const std::string& bytes) {
    std::unique_ptr<File> file;
    ASSERT_EQ(fs_.open(path, OpenMode::kWrite, &file), 0) << path;
    ASSERT_EQ(file->write(bytes.data(), bytes.size()).error, 0);
    ASSERT_EQ(file->close(), 0);
  }
  std::string get(const std::string& path) {
    // Binary, so that "\r\n" comes back as the two bytes that were written and not as one.
    std::ifstream in(path, std::ios::binary);
    // A marker of its own, so a missing file cannot be taken for an empty one.
    if (!in) return "<missing>";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Replaces `path` as the bulletin writer does: a sibling, then the move.
  int replace(WindowsFileSystem& fs, const std::string& path, const std::string& bytes) {
    std::string sibling;
    std::unique_ptr<File> file;
    if (int error = fs.createSibling(path, &sibling, &file)) return error;
    if (int error = file->write(bytes.data(), bytes.size()).error) return error;
    if (int error = file->sync()) return error;
    // Closed before the move, because Windows refuses to rename a file while a handle that does
    // not share deletion is open on it.
    if (int error = file->close()) return error;
    if (int error = fs.rename(sibling, path)) return error;
    return fs.syncDirectoryOf(path);
  }

  WindowsFileSystem fs_;
  stdfs::path home_;
  stdfs::path dir_;
};

TEST_F(WindowsFileSystemTest, ALogBeingReadStaysOpenToTheBoardsWriter) {
  put("CALLERS.LOG", "first call\r\n");
  std::unique_ptr<File> log;
  ASSERT_EQ(fs_.open("CALLERS.LOG", OpenMode::kRead, &log), 0);
  // The board appends the next call while qtally reads, then rotates the log.
  {
    // Opening checks both ways: the reader must have shared writing, and this writer must share
    // the reading already going on. Either one missing fails the open.
    Handle writer = openOther(L"CALLERS.LOG", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(writer.valid()) << "the board's writer was locked out: " << GetLastError();
    DWORD put = 0;
    ASSERT_TRUE(WriteFile(writer.get(), "next call\r\n", 11, &put, nullptr));
  }
  // Renaming an open file needs deletion shared by each handle on it. The writer's was closed at
  // the end of its block, so only the handle of `log` can be in the way.
  EXPECT_TRUE(MoveFileExW(L"CALLERS.LOG", L"CALLERS.OLD", 0))
      << "the log could not be renamed: " << GetLastError();
  char bytes[64];
  // The handle belongs to the file and not to its name, so it reads on after the rename and also
  // sees the line added since the open: 12 and 11 bytes, well within 64.
  const IoResult r = log->read(bytes, sizeof bytes);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(std::string(bytes, r.bytes), "first call\r\nnext call\r\n");
  EXPECT_EQ(log->close(), 0);
}

TEST_F(WindowsFileSystemTest, TheRunLockKeepsOutOnlyAnotherLock) {
  // Windows locks are mandatory: a lock on the bytes of qtally.cfg would
  // keep the run itself, and the sysop's editor, from reading it.
  put("qtally.cfg", "Board\r\nSysop\r\n");
  std::unique_ptr<FileLock> lock;
  ASSERT_EQ(fs_.tryLock("qtally.cfg", &lock), 0);
  std::unique_ptr<File> config;
  ASSERT_EQ(fs_.open("qtally.cfg", OpenMode::kRead, &config), 0);
  char bytes[32];
  const IoResult r = config->read(bytes, sizeof bytes);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(std::string(bytes, r.bytes), "Board\r\nSysop\r\n");
  EXPECT_EQ(config->close(), 0);
  {
    // Writing is tried as well as reading, since a mandatory lock on the bytes would let the open
    // succeed and fail only the `WriteFile`.
    Handle editor =
        openOther(L"qtally.cfg", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(editor.valid());
    DWORD put = 0;
    EXPECT_TRUE(WriteFile(editor.get(), "Board", 5, &put, nullptr)) << GetLastError();
  }
  std::unique_ptr<FileLock> second;
  // The lock also keeps out a second one from the same process, which is why no other program is
  // needed here.
  EXPECT_EQ(fs_.tryLock("qtally.cfg", &second), EWOULDBLOCK);
  // There is no unlock call: dropping the object gives the lock back, and the next attempt must
  // then succeed.
  lock.reset();
  EXPECT_EQ(fs_.tryLock("qtally.cfg", &second), 0);
}

TEST_F(WindowsFileSystemTest, SizesAndPositionsReachPastFourGibibytes) {
  // 5 GiB and 3 bytes, 5368709123. Cut to 32 bits this would be 1073741827, a place among the
  // zeros, so a lost upper half shows in the size, the seek and the data.
  const std::uint64_t offset = (std::uint64_t{5} << 30) + 3;
  {
    // Shared with nobody, so the block has to end before `fs_` can open the file.
    Handle file(CreateFileW(L"BIG.LOG", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.valid());
    // Sparse, so that no disk is filled with the zeros.
    DWORD ignored = 0;
    // The result is not looked at: on a volume without sparse files the size and the data are the
    // same and only more disk is used.
    DeviceIoControl(file.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    // Moving past the end is allowed and changes nothing by itself; the write that follows makes
    // the file grow to 5368709127 bytes.
    ASSERT_TRUE(SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN));
    DWORD put = 0;
    ASSERT_TRUE(WriteFile(file.get(), "TAIL", 4, &put, nullptr));
  }
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_.open("BIG.LOG", OpenMode::kRead, &file), 0);
  std::uint64_t size = 0;
  ASSERT_EQ(file->size(&size), 0);
  EXPECT_EQ(size, offset + 4);
  ASSERT_EQ(file->seek(offset), 0);
  char bytes[8];
  // Eight bytes are asked for and four are left, so a short count marks the end and not an error.
  const IoResult r = file->read(bytes, sizeof bytes);
  EXPECT_EQ(std::string(bytes, r.bytes), "TAIL");
  EXPECT_EQ(file->read(bytes, sizeof bytes).bytes, 0u) << "the end of the file";
  EXPECT_EQ(file->close(), 0);
}

TEST_F(WindowsFileSystemTest, FailuresGiveTheErrnoAndTheWordsOfLinux) {
  stdfs::create_directory("LOGDIR");
  put("HELD.BUL", "held");
  // Share mode 0 makes any other open of HELD.BUL fail with a sharing violation while this handle
  // lives.
  Handle held = openOther(L"HELD.BUL", GENERIC_READ, 0);
  ASSERT_TRUE(held.valid());
  struct Case {
    const char* what;
    int error;
    const char* words;
  };
  std::unique_ptr<File> file;
  // The calls run while the table is being built, in the order written, so `held` has to be open
  // by now. The loop below only compares what they answered.
  const Case cases[] = {
      {"a missing file", fs_.open("NOLOG.LOG", OpenMode::kRead, &file),
       "No such file or directory"},
      {"a missing directory", fs_.open("NODIR\\TODAY.BUL", OpenMode::kWrite, &file),
       "No such file or directory"},
      {"an empty path", fs_.open("", OpenMode::kRead, &file), "No such file or directory"},
      {"a directory read", fs_.open("LOGDIR", OpenMode::kRead, &file), "Is a directory"},
      {"a directory written", fs_.open("LOGDIR", OpenMode::kWrite, &file), "Is a directory"},
      {"a file another program holds", fs_.open("HELD.BUL", OpenMode::kWrite, &file),
       "Permission denied"},
      {"a missing file removed", fs_.remove("NOLOG.LOG"), "No such file or directory"},
      {"a missing file renamed", fs_.rename("NOLOG.LOG", "TODAY.BUL"), "No such file or directory"},
      // What a real disk or network answers, which Wine cannot make happen.
      {"a full disk", errnoForWindowsError(ERROR_DISK_FULL), "No space left on device"},
      {"a full disk, seen by a handle", errnoForWindowsError(ERROR_HANDLE_DISK_FULL),
       "No space left on device"},
      {"a write-protected disk", errnoForWindowsError(ERROR_WRITE_PROTECT),
       "Read-only file system"},
      {"a move to another drive", errnoForWindowsError(ERROR_NOT_SAME_DEVICE),
       "Invalid cross-device link"},
      {"a file another program locked", errnoForWindowsError(ERROR_LOCK_VIOLATION),
       "Permission denied"},
      {"a disk that fails", errnoForWindowsError(ERROR_CRC), "Input/output error"},
      {"a path too long", errnoForWindowsError(ERROR_FILENAME_EXCED_RANGE), "File name too long"},
      {"a loop of links", errnoForWindowsError(ERROR_CANT_RESOLVE_FILENAME),
       "Too many levels of symbolic links"},
      {"no memory", errnoForWindowsError(ERROR_NOT_ENOUGH_MEMORY), "Cannot allocate memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The words are compared and not the numbers, because some errno values, ELOOP among them,
    // differ between the Windows runtime and Linux.
    EXPECT_EQ(errorText(c.error), c.words);
  }
  // Let go first, or `get` would be shut out as well and answer "<missing>".
  held.close();
  // The refused open for writing must not have emptied the file.
  EXPECT_EQ(get("HELD.BUL"), "held");
}

TEST_F(WindowsFileSystemTest, DevicesAreNotRegularFiles) {
  stdfs::create_directory("sub");
  put("NULX", "a file whose name begins like a device");
  struct Case {
    const char* path;
    FileKind kind;
  };
  // A device name counts in either case, behind a directory and with an extension: "nul",
  // "sub\\NUL" and "AUX.LOG" are all devices. It has to be the whole name before the dot, so
  // "NULX" is an ordinary file.
  const Case cases[] = {
      {"NUL", FileKind::kOther},         {"CON", FileKind::kOther},
      {"COM1", FileKind::kOther},        {"nul", FileKind::kOther},
      {"sub\\NUL", FileKind::kOther},    {"AUX.LOG", FileKind::kOther},
      {"NULX", FileKind::kRegular},      {"sub", FileKind::kDirectory},
      {"NOLOG.LOG", FileKind::kMissing}, {"", FileKind::kMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(fs_.kind(c.path), c.kind);
  }
}

TEST_F(WindowsFileSystemTest, AReadOnlyHiddenBulletinIsReplacedAndKeepsItsAttributes) {
  put("TODAY.BUL", "yesterday");
  ASSERT_TRUE(SetFileAttributesW(L"TODAY.BUL", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  // Windows does not move a file over a read-only one, so the attribute has to come off the old
  // bulletin for the move and be on the new one afterwards.
  ASSERT_EQ(replace(fs_, "TODAY.BUL", "today"), 0);
  EXPECT_EQ(get("TODAY.BUL"), "today");
  const DWORD attributes = GetFileAttributesW(L"TODAY.BUL");
  EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
  // The next run's replacement works as well.
  ASSERT_EQ(replace(fs_, "TODAY.BUL", "tomorrow"), 0);
  EXPECT_EQ(get("TODAY.BUL"), "tomorrow");
  EXPECT_NE(GetFileAttributesW(L"TODAY.BUL") & FILE_ATTRIBUTE_READONLY, 0u);
  std::vector<Sibling> left;
  // Neither replacement may leave its new file behind.
  EXPECT_EQ(fs_.findSiblings("TODAY.BUL", &left), 0);
  EXPECT_TRUE(left.empty());
  // Removed as Linux removes a file without write permission.
  EXPECT_EQ(fs_.remove("TODAY.BUL"), 0);
  EXPECT_FALSE(stdfs::exists("TODAY.BUL"));
}

// A run killed outright leaves its new file, read-only here; later runs
// leave it alone, and it is found with its age.
TEST_F(WindowsFileSystemTest, ALeftoverNewFileIsNeverReusedAndIsFound) {
  put("TODAY.BUL", "yesterday");
  put("TODAY.BUL.qtally-new", "left");
  // Read-only, so that writing over the leftover or moving something onto it would fail and not
  // pass unseen.
  ASSERT_TRUE(SetFileAttributesW(L"TODAY.BUL.qtally-new", FILE_ATTRIBUTE_READONLY));
  put("TODAY.BULX.qtally-new", "another file's");
  // Two replacements in a row, each of which has to choose a name other than the leftover's.
  ASSERT_EQ(replace(fs_, "TODAY.BUL", "today"), 0);
  ASSERT_EQ(replace(fs_, "TODAY.BUL", "tomorrow"), 0);
  EXPECT_EQ(get("TODAY.BUL"), "tomorrow");
  EXPECT_EQ(get("TODAY.BUL.qtally-new"), "left");
  std::vector<Sibling> left;
  ASSERT_EQ(fs_.findSiblings("TODAY.BUL", &left), 0);
  ASSERT_EQ(left.size(), 1u);
  // The target was given without a directory, so the path found has none either and can be passed
  // straight to `remove`. TODAY.BULX.qtally-new belongs to another target and is not counted.
  EXPECT_EQ(left[0].path, "TODAY.BUL.qtally-new");
  EXPECT_LT(left[0].ageSeconds, 600);
  // Two new files of one process have names of their own.
  std::string first;
  std::string second;
  std::unique_ptr<File> a;
  std::unique_ptr<File> b;
  ASSERT_EQ(fs_.createSibling("TODAY.BUL", &first, &a), 0);
  ASSERT_EQ(fs_.createSibling("TODAY.BUL", &second, &b), 0);
  EXPECT_NE(first, second);
  // Both are closed before they are removed, as an open file can refuse deletion on Windows.
  EXPECT_EQ(a->close(), 0);
  EXPECT_EQ(b->close(), 0);
  EXPECT_EQ(fs_.remove(first), 0);
  EXPECT_EQ(fs_.remove(second), 0);
}

TEST_F(WindowsFileSystemTest, ABulletinBeingShownIsReplacedOnceTheNodeClosesIt) {
  put("TODAY.BUL", "yesterday");
  // The node shares reading only, so the bulletin can be neither replaced nor deleted until the
  // handle closes.
  Handle node = openOther(L"TODAY.BUL", GENERIC_READ, FILE_SHARE_READ);
  ASSERT_TRUE(node.valid());
  const auto start = std::chrono::steady_clock::now();
  // The thread uses `node` by reference, so it must be joined while `node` is still in scope, and
  // the test leaves the handle alone until then.
  std::thread caller([&node] {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    node.close();
  });
  const int error = replace(fs_, "TODAY.BUL", "today");
  const auto waited = std::chrono::steady_clock::now() - start;
  caller.join();
  EXPECT_EQ(error, 0) << errorText(error);
  EXPECT_EQ(get("TODAY.BUL"), "today");
  // The clock starts before the thread does, so the move cannot succeed before about 600 ms. The
  // bound of 500 leaves room for coarse timers and still rules out a replacement that never
  // waited.
  EXPECT_GE(waited, std::chrono::milliseconds(500));
}

TEST_F(WindowsFileSystemTest, ABulletinShownForTooLongStaysAsItWas) {
  put("TODAY.BUL", "yesterday");
  ASSERT_TRUE(SetFileAttributesW(L"TODAY.BUL", FILE_ATTRIBUTE_READONLY));
  Handle node = openOther(L"TODAY.BUL", GENERIC_READ, FILE_SHARE_READ);
  ASSERT_TRUE(node.valid());
  // The 300 is how many milliseconds the move keeps trying; the short time keeps the test quick.
  WindowsFileSystem impatient(300);
  std::string sibling;
  std::unique_ptr<File> file;
  // The steps of `replace` are done by hand here, so that the clock covers the move alone.
  ASSERT_EQ(impatient.createSibling("TODAY.BUL", &sibling, &file), 0);
  ASSERT_EQ(file->close(), 0);
  const auto start = std::chrono::steady_clock::now();
  const int error = impatient.rename(sibling, "TODAY.BUL");
  // Only a lower bound: giving up early would be wrong, while a busy machine may take longer.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  // Once the time is up, the sharing violation comes out as the same words as any refused access.
  EXPECT_EQ(errorText(error), "Permission denied");
  node.close();
  EXPECT_EQ(get("TODAY.BUL"), "yesterday");
  // The attribute has to come off before a move can be tried, so the path that gives up must put
  // it back on the old file.
  EXPECT_NE(GetFileAttributesW(L"TODAY.BUL") & FILE_ATTRIBUTE_READONLY, 0u)
      << "the read-only attribute is back";
}

TEST_F(WindowsFileSystemTest, PathsAreBytesOfTheOemCodePage) {
  // The letters expected below hold for code page 437 only; another one maps 0x81 and 0x9c
  // differently.
  if (GetOEMCP() != 437) {
    GTEST_SKIP() << "the OEM code page here is " << GetOEMCP() << ", not 437";
  }
  // 0x81 is u with diaeresis and 0x9c the pound sign in code page 437.
  put("\x81"
      "BER.BUL",
      "bulletin");
  // Looked up by its wide name, which does not pass through a code page, so a wrong conversion in
  // `fs_` cannot cancel itself out.
  EXPECT_TRUE(
      stdfs::exists(stdfs::path(L"\u00fc"
                                L"BER.BUL")));
  // The literal is split because a hex escape takes in all the hex digits that follow: in one
  // piece, the 5 would become part of "\x9c5".
  put("\x9c"
      "5.LOG",
      "log");
  EXPECT_TRUE(
      stdfs::exists(stdfs::path(L"\u00a3"
                                L"5.LOG")));
  // `kind` has to convert the path just as `open` did, or the file written above would seem to be
  // missing.
  EXPECT_EQ(fs_.kind("\x81"
                     "BER.BUL"),
            FileKind::kRegular);
}

}  // namespace
}  // namespace qtally
