// Whole runs on an in-memory board in which file operations fail: a clean run
// is recorded once, then the same run is repeated with its first, second, ...
// last file operation made to fail, and with the disk dying at each of those
// points. Every such run must end with status 1 and one message that names
// the file, leave each bulletin either as it was or complete, leave no
// temporary file and no work file the clean run had not left at that point,
// and show the screen of the clean run cut off where the failure struck.
// Last, runs of the built program on a small tmpfs that really fills up.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bulletins/ansi_bulletin.h"
#include "bulletins/mono_bulletin.h"
#include "files/file_system.h"
#include "files/forwarding_file_system.h"
#include "files/memory_file_system.h"
#include "run/board_run.h"
#include "run/console.h"
#include "run/run_driver.h"
#include "support/callers_log.h"
#include "support/screen_console.h"
#include "support/system_devices.h"
#include "support/temporary_files.h"
#include "tally/display_rows.h"

namespace qtally {
namespace {

constexpr std::string_view kEarlierWorkFile = "\"LEFT.ZIP\",7\r\n";
constexpr int kErrors[] = {ENOSPC, EIO, ENOENT};

// Whether operation `operation` failing with `error` is the answer that no
// file is there, on which the run goes on: a file's identity, asked before
// the run writes to it, is missing for a file that does not exist yet.
bool answersNoFile(const std::string& operation, int error) {
  return error == ENOENT && operation.rfind("identify ", 0) == 0;
}

// One change of a path in the clean run: the number of the operation that
// made it (0 for the state before the run), what the path held afterwards
// (nothing: absent), and whether it was a write of data into an open file.
struct Change {
  std::size_t operation;
  std::optional<std::string> contents;
  bool byWrite;
};
using History = std::map<std::string, std::vector<Change>>;

// Passes every call on to a MemoryFileSystem and numbers the operations as it
// logs them, so that operation n here is operation n there. Keeps the history
// of every path's contents and can make every operation from a given number
// on fail, as a disk that stops answering does.
class WatchedFileSystem : public ForwardingFileSystem {
 public:
  explicit WatchedFileSystem(MemoryFileSystem& memory)
      : ForwardingFileSystem(memory), memory_(memory) {
    for (const std::string& name : memory_.fileNames()) note(name, false);
  }

  void failFrom(std::size_t n, int error) {
    failFrom_ = n;
    error_ = error;
  }
  std::size_t operationCount() const { return count_; }
  const History& history() const { return history_; }

  int open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override {
    if (int error = begin()) return error;
    std::unique_ptr<File> opened;
    if (int error = memory_.open(path, mode, &opened)) return error;
    if (mode != OpenMode::kRead) note(path, false);
    *file = std::make_unique<WatchedFile>(*this, path, std::move(opened));
    return 0;
  }
  int createSibling(const std::string& target, std::string* path,
                    std::unique_ptr<File>* file) override {
    if (int error = begin()) return error;
    std::unique_ptr<File> created;
    if (int error = memory_.createSibling(target, path, &created)) return error;
    note(*path, false);
    *file = std::make_unique<WatchedFile>(*this, *path, std::move(created));
    return 0;
  }
  int findSiblings(const std::string& target, std::vector<Sibling>* found) override {
    if (int error = begin()) return error;
    return memory_.findSiblings(target, found);
  }
  int syncDirectoryOf(const std::string& path) override {
    if (int error = begin()) return error;
    return memory_.syncDirectoryOf(path);
  }
  int remove(const std::string& path) override {
    if (int error = begin()) return error;
    if (int error = memory_.remove(path)) return error;
    note(path, false);
    return 0;
  }
  int rename(const std::string& from, const std::string& to) override {
    if (int error = begin()) return error;
    if (int error = memory_.rename(from, to)) return error;
    note(from, false);
    note(to, false);
    return 0;
  }
  int tryLock(const std::string& path, std::unique_ptr<FileLock>* lock) override {
    if (int error = begin()) return error;
    return memory_.tryLock(path, lock);
  }
  void pause(int milliseconds) override {
    ++count_;
    memory_.pause(milliseconds);
  }
  int identify(const std::string& path, FileIdentity* identity) override {
    if (int error = begin()) return error;
    return memory_.identify(path, identity);
  }
  int resolveLinks(const std::string& path, std::string* resolved) override {
    if (int error = begin()) return error;
    return memory_.resolveLinks(path, resolved);
  }

 private:
  class WatchedFile : public ForwardingFile {
   public:
    WatchedFile(WatchedFileSystem& fs, std::string path, std::unique_ptr<File> inner)
        : ForwardingFile(std::move(inner)), fs_(fs), path_(std::move(path)) {}
    IoResult read(char* data, std::size_t size) override {
      if (int error = fs_.begin()) return {0, error};
      return ForwardingFile::read(data, size);
    }
    IoResult readAt(std::uint64_t offset, char* data, std::size_t size) override {
      if (int error = fs_.begin()) return {0, error};
      return ForwardingFile::readAt(offset, data, size);
    }
    IoResult write(const char* data, std::size_t size) override {
      if (int error = fs_.begin()) return {0, error};
      IoResult r = ForwardingFile::write(data, size);
      fs_.note(path_, true);
      return r;
    }
    int seek(std::uint64_t offset) override {
      if (int error = fs_.begin()) return error;
      return ForwardingFile::seek(offset);
    }
    int size(std::uint64_t* size) override {
      if (int error = fs_.begin()) return error;
      return ForwardingFile::size(size);
    }
    int sync() override {
      if (int error = fs_.begin()) return error;
      return ForwardingFile::sync();
    }
    int close() override {
      if (int error = fs_.begin()) return error;
      return ForwardingFile::close();
    }

   private:
    WatchedFileSystem& fs_;
    std::string path_;
  };

  int begin() {
    ++count_;
    return failFrom_ != 0 && count_ >= failFrom_ ? error_ : 0;
  }
  void note(const std::string& path, bool byWrite) {
    history_[path].push_back({count_, memory_.contents(path), byWrite});
  }

  MemoryFileSystem& memory_;
  std::size_t count_ = 0;
  std::size_t failFrom_ = 0;
  int error_ = 0;
  History history_;
};

// A screen that keeps a copy of itself after every console call, labelled
// with the number of file operations done by then.
class RecordingConsole : public Console {
 public:
  explicit RecordingConsole(const WatchedFileSystem& fs) : fs_(fs) {}

  void clear() override {
    screen_.clear();
    keep();
  }
  void setColour(int foreground, int background) override {
    screen_.setColour(foreground, background);
    keep();
  }
  void locate(int row, int column) override {
    screen_.locate(row, column);
    keep();
  }
  void printLine(std::string_view text) override {
    screen_.printLine(text);
    keep();
  }
  void restore() override {
    screen_.restore();
    keep();
  }

  // Copies of the screen, each with the number of operations done before it.
  std::vector<std::pair<std::size_t, ScreenConsole>> takeSnapshots() {
    return std::move(snapshots_);
  }

 private:
  void keep() {
    const std::size_t done = fs_.operationCount();
    if (!snapshots_.empty() && snapshots_.back().first == done) {
      snapshots_.back().second = screen_;
    } else {
      snapshots_.emplace_back(done, screen_);
    }
  }

  const WatchedFileSystem& fs_;
  ScreenConsole screen_;
  std::vector<std::pair<std::size_t, ScreenConsole>> snapshots_;
};

// The board every run of a sweep starts from: qtally.cfg, the callers log,
// the bulletins of an earlier day and the work files an earlier failed run
// left behind.
void seedBoard(BoardRun& board, const std::string& log) {
  board.fs.addFile(BoardRun::kLog, log);
  board.fs.addFile(BoardRun::kMono, std::string(BoardRun::kEarlierMono));
  board.fs.addFile(BoardRun::kAnsi, std::string(BoardRun::kEarlierAnsi));
  for (const char* name : {"file1.dat", "file2.dat", "file3.dat", "file4.dat", "file5.dat"}) {
    board.fs.addFile(name, std::string(kEarlierWorkFile));
  }
}

// The file an operation of the log is on, as a message names it: the target
// of a rename, the bulletin of its temporary file.
std::string pathOf(const std::string& operation) {
  return targetOfTemporary(operation.substr(operation.rfind(' ') + 1));
}

// How messages name a file of the board: the files qtally.cfg names by
// what they are and the line, the work files with the board directory,
// every other file by its path in quotes.
std::string described(const std::string& path) {
  if (path == BoardRun::kLog) return "the callers log 'CALLERS.LOG' (qtally.cfg line 3)";
  if (path == BoardRun::kAnsi) return "the ANSI bulletin 'TODAY.ANS' (qtally.cfg line 4)";
  if (path == BoardRun::kMono) return "the mono bulletin 'TODAY.BUL' (qtally.cfg line 5)";
  // A work file with the directory the run makes it in.
  if (path.ends_with(".dat")) return "'" + path + "' in '/board'";
  return "'" + path + "'";
}

// Success when `errors` is one line "qtally: cannot VERB FILE: REASON" (or
// "cannot open FILE for appending: REASON") with the system's text for
// `error` as the reason, FILE naming `path` as described() does.
::testing::AssertionResult oneMessageNaming(const std::string& errors, const std::string& path,
                                            int error) {
  const std::string prefix = "qtally: ";
  const std::string suffix = std::string(": ") + std::strerror(error) + "\n";
  // A bulletin renamed into place whose directory cannot be synced.
  if (errors == prefix + "cannot sync the directory of " + described(path) + ": " +
                    std::strerror(error) +
                    "; the new file is in place but may not survive a power cut\n") {
    return ::testing::AssertionSuccess();
  }
  if (errors.find('\n') != errors.size() - 1 || errors.compare(0, prefix.size(), prefix) != 0 ||
      !errors.ends_with(suffix)) {
    return ::testing::AssertionFailure() << "errors are \"" << errors << "\"";
  }
  const std::string what =
      errors.substr(prefix.size(), errors.size() - prefix.size() - suffix.size());
  const std::string file = described(path);
  if (what == "cannot open " + file + " for appending") return ::testing::AssertionSuccess();
  // Not found at the lock, qtally.cfg is looked for in the current directory.
  if (path == "qtally.cfg" && error == ENOENT && what == "cannot open 'qtally.cfg' in '/board'") {
    return ::testing::AssertionSuccess();
  }
  for (const char* verb :
       {"open", "create", "read", "write", "close", "delete", "replace", "lock", "check"}) {
    if (what == std::string("cannot ") + verb + " " + file) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "\"" << what << "\" does not name " << path;
}

class FailureSweepTest : public ::testing::Test {
 protected:
  // Runs the board once without a fault, recording what the sweep compares
  // against.
  void recordCleanRun(const std::string& log) {
    log_ = log;
    BoardRun board;
    seedBoard(board, log_);
    ASSERT_EQ(board.fs.operationCount(), 0u);
    WatchedFileSystem watched(board.fs);
    RecordingConsole console(watched);
    RunDriver driver(watched, console, board.clock, board.errorStream);
    ASSERT_EQ(driver.run(), 0) << board.errorStream.str();
    operations_ = board.fs.operations();
    ASSERT_EQ(watched.operationCount(), operations_.size());
    history_ = watched.history();
    snapshots_ = console.takeSnapshots();
    cleanMono_ = *board.fs.contents(BoardRun::kMono);
    cleanAnsi_ = *board.fs.contents(BoardRun::kAnsi);
    cleanFiles_ = board.fs.fileNames();
    // The history must tell the clean run's own end state.
    std::vector<std::string> present;
    for (const auto& [path, changes] : history_) {
      if (changes.back().contents) present.push_back(path);
    }
    ASSERT_EQ(present, cleanFiles_);
  }

  std::size_t failurePoints() const { return operations_.size(); }

  // The number of the clean run's first operation on a work file.
  // (The path check asks for the work files' identities first, which
  // touches none of them.)
  std::size_t firstWorkFileOperation() const {
    for (std::size_t k = 1; k <= operations_.size(); ++k) {
      const std::string& op = operations_[k - 1];
      if (op.find(".dat") != std::string::npos && op.rfind("identify ", 0) != 0) return k;
    }
    return operations_.size() + 1;
  }

  // What `path` held in the clean run just before operation `k`.
  std::optional<std::string> stateBefore(const std::string& path, std::size_t k) const {
    auto it = history_.find(path);
    if (it == history_.end()) return std::nullopt;
    std::optional<std::string> state;
    for (const Change& change : it->second) {
      if (change.operation >= k) break;
      state = change.contents;
    }
    return state;
  }

  // The states a path may be left in by a run that failed at operation `k`:
  // its state before `k`, and, for a file that operation `k` was not on, the
  // data a writer still held for it, written out as the run ends (the next
  // change of the clean run, when that is a write).
  std::vector<std::optional<std::string>> leftStates(const std::string& path, std::size_t k) const {
    std::vector<std::optional<std::string>> states = {stateBefore(path, k)};
    auto it = history_.find(path);
    if (it == history_.end() || pathOf(operations_[k - 1]) == pathOf(path)) return states;
    for (const Change& change : it->second) {
      if (change.operation < k) continue;
      if (change.operation > k && change.byWrite) states.push_back(change.contents);
      break;
    }
    return states;
  }

  // The screen of the clean run as it stood when operation `k` began.
  ScreenConsole screenBefore(std::size_t k) const {
    ScreenConsole screen;
    for (const auto& [done, snapshot] : snapshots_) {
      if (done >= k) break;
      screen = snapshot;
    }
    return screen;
  }

  // Every check on a run whose first failure was operation `k` with `error`.
  // `cleanedUp`: the disk still works after the failure, so the run can remove
  // its temporary file. Answers whether a file was left with the lines a
  // writer still held when the failure struck.
  bool checkFailedRun(BoardRun& board, std::size_t k, int error, bool cleanedUp) {
    bool writtenOut = false;
    const std::string& failed = operations_[k - 1];
    SCOPED_TRACE("operation " + std::to_string(k) + " of " + std::to_string(operations_.size()) +
                 " failing: " + failed + " (" + std::strerror(error) + ")");
    EXPECT_EQ(board.status, 1);
    EXPECT_TRUE(oneMessageNaming(board.errors, pathOf(failed), error));

    // The bulletins: each as before the run, or complete.
    const std::optional<std::string> mono = board.fs.contents(BoardRun::kMono);
    const std::optional<std::string> ansi = board.fs.contents(BoardRun::kAnsi);
    EXPECT_TRUE(mono == std::string(BoardRun::kEarlierMono) || mono == cleanMono_);
    EXPECT_TRUE(ansi == std::string(BoardRun::kEarlierAnsi) || ansi == cleanAnsi_);
    // The mono bulletin is complete before the ANSI one is begun.
    if (ansi == cleanAnsi_) {
      EXPECT_EQ(mono, cleanMono_);
    }

    // Every file as the clean run had it when the failure struck.
    std::set<std::string> paths;
    for (const auto& [path, changes] : history_) paths.insert(path);
    for (const std::string& name : board.fs.fileNames()) paths.insert(name);
    for (const std::string& path : paths) {
      const std::optional<std::string> left = board.fs.contents(path);
      if (path.ends_with(kTemporarySuffix)) {
        if (cleanedUp) {
          EXPECT_FALSE(left.has_value()) << path << " is left";
        }
        continue;
      }
      const std::vector<std::optional<std::string>> allowed = leftStates(path, k);
      bool found = false;
      for (const auto& state : allowed) found = found || state == left;
      writtenOut = writtenOut || (found && left != allowed[0]);
      EXPECT_TRUE(found) << path << " holds "
                         << (left ? "\"" + *left + "\"" : std::string("nothing"))
                         << "; before the failure it held "
                         << (allowed[0] ? "\"" + *allowed[0] + "\"" : std::string("nothing"));
    }

    // The run did what the clean run did up to the failure; afterwards only
    // the files still open were written out and closed and a temporary file
    // removed: nothing retried, no later phase.
    const std::vector<std::string>& done = board.fs.operations();
    if (cleanedUp) {
      EXPECT_GE(done.size(), k);
      const std::size_t same = std::min(done.size(), k);
      EXPECT_TRUE(std::equal(operations_.begin(), operations_.begin() + same, done.begin()));
      for (std::size_t i = k; i < done.size(); ++i) {
        const std::string& op = done[i];
        const bool ending = op.rfind("close ", 0) == 0 || op.rfind("write ", 0) == 0 ||
                            (op.rfind("remove ", 0) == 0 && op.ends_with(kTemporarySuffix));
        EXPECT_TRUE(ending) << "after the failure: " << op;
      }
    }

    // The screen is the clean run's, cut off at the failure.
    EXPECT_TRUE(sameScreen(screenBefore(k), board.screen));
    const std::string path = pathOf(failed);
    // Before the work files are reset, qtally.cfg is read and the paths it
    // names are checked against each other, on a cleared screen.
    const bool checkingPaths = k < firstWorkFileOperation();
    if (path == "qtally.cfg" || checkingPaths) {
      for (int row = 1; row <= 24; ++row) EXPECT_TRUE(blankRow(board.screen, row)) << row;
    }
    if ((path == BoardRun::kMono || path == BoardRun::kAnsi) && !checkingPaths) {
      EXPECT_NE(board.screen.rowText(17).find("Creating MONO Bulletin."), std::string::npos);
      EXPECT_NE(board.screen.rowText(18).find("Creating ANSI Bulletin."), std::string::npos);
    }
    return writtenOut;
  }

  // Fails operation k alone, for every k and each errno. Answers the number
  // of runs that left a file with the lines a writer still held.
  int sweepSingleFaults() {
    int writtenOut = 0;
    for (std::size_t k = 1; k <= failurePoints() && !HasFailure(); ++k) {
      for (int error : kErrors) {
        BoardRun board;
        seedBoard(board, log_);
        board.fs.failOperation(k, error);
        board.run();
        if (answersNoFile(operations_[k - 1], error)) {
          SCOPED_TRACE("operation " + std::to_string(k) +
                       " answering no file: " + operations_[k - 1]);
          EXPECT_EQ(board.status, 0) << board.errors;
          EXPECT_EQ(board.fs.contents(BoardRun::kMono), cleanMono_);
          EXPECT_EQ(board.fs.contents(BoardRun::kAnsi), cleanAnsi_);
          continue;
        }
        writtenOut += checkFailedRun(board, k, error, true);
      }
    }
    return writtenOut;
  }

  // Fails operation k and every operation after it, for every k: the files
  // still open cannot be written out or closed at the end of the run either.
  void sweepDyingDisk() {
    for (std::size_t k = 1; k <= failurePoints(); ++k) {
      int error = kErrors[(k + 1) % std::size(kErrors)];
      if (answersNoFile(operations_[k - 1], error)) error = EIO;
      BoardRun board;
      seedBoard(board, log_);
      WatchedFileSystem dying(board.fs);
      dying.failFrom(k, error);
      RunDriver driver(dying, board.screen, board.clock, board.errorStream);
      board.status = driver.run();
      board.errors = board.errorStream.str();
      checkFailedRun(board, k, error, false);
      if (HasFailure()) return;
    }
  }

  std::string log_;
  std::vector<std::string> operations_;
  History history_;
  std::vector<std::pair<std::size_t, ScreenConsole>> snapshots_;
  std::string cleanMono_;
  std::string cleanAnsi_;
  std::vector<std::string> cleanFiles_;
};

// 201 names today, one of them twice: one thinning pass, then ranking and
// both ranked bulletins.
std::string thinningLog() {
  std::vector<std::string> names;
  for (int i = 0; i < 201; ++i)
    names.push_back(std::string("F").append(std::to_string(1000 + i)).append(".ZIP"));
  names.push_back("F1000.ZIP");
  return callWithDownloads(BoardRun::kYesterday, {"OLD.ZIP"}) +
         callWithDownloads(BoardRun::kToday, names);
}

// A download today, then one of the next day: the count goes back to 0 and
// the no-downloads bulletins are written, with the download list left.
std::string noDownloadsLog() {
  return callWithDownloads(BoardRun::kYesterday, {"OLD.ZIP"}) +
         callWithDownloads(BoardRun::kToday, {"TODAY1.ZIP"}) +
         callWithDownloads("12/24/26", {"TOMORROW.ZIP"});
}

TEST_F(FailureSweepTest, EveryFailingOperationOfARunWithAThinningPassEndsItCleanly) {
  ASSERT_NO_FATAL_FAILURE(recordCleanRun(thinningLog()));
  ASSERT_EQ(cleanFiles_, (std::vector<std::string>{"CALLERS.LOG", "TODAY.ANS", "TODAY.BUL",
                                                   "file5.dat", "qtally.cfg"}));
  std::cout << "[ sweep    ] normal run with a thinning pass: " << failurePoints()
            << " failure points\n";
  RecordProperty("failure_points", static_cast<int>(failurePoints()));
  // The unique list and the thinned tally are written while another file is
  // read: a failure of that read leaves them with the lines already made.
  EXPECT_GT(sweepSingleFaults(), 0);
}

TEST_F(FailureSweepTest, EveryFailingOperationOfANoDownloadsRunEndsItCleanly) {
  ASSERT_NO_FATAL_FAILURE(recordCleanRun(noDownloadsLog()));
  ASSERT_EQ(cleanMono_, mono_bulletin::noDownloadsBytes());
  ASSERT_EQ(cleanFiles_, (std::vector<std::string>{"CALLERS.LOG", "TODAY.ANS", "TODAY.BUL",
                                                   "file1.dat", "qtally.cfg"}));
  std::cout << "[ sweep    ] no-downloads run: " << failurePoints() << " failure points\n";
  RecordProperty("failure_points", static_cast<int>(failurePoints()));
  sweepSingleFaults();
}

TEST_F(FailureSweepTest, ADiskThatDiesAtAnyPointOfARunWithAThinningPassEndsItWithOneMessage) {
  ASSERT_NO_FATAL_FAILURE(recordCleanRun(thinningLog()));
  sweepDyingDisk();
}

TEST_F(FailureSweepTest, ADiskThatDiesAtAnyPointOfANoDownloadsRunEndsItWithOneMessage) {
  ASSERT_NO_FATAL_FAILURE(recordCleanRun(noDownloadsLog()));
  sweepDyingDisk();
}

// Runs of the built program with its current directory on a 64 KiB tmpfs, a
// disk that really fills up. The callers log lies outside it.
class FullDiskTest : public ProgramBoardTest {
 protected:
  void SetUp() override {
    ProgramBoardTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (const std::string why = mountSmallDisk(board_.boardDir(), 64 * 1024); !why.empty()) {
      GTEST_SKIP() << why;
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) unmountSmallDisk(board_.boardDir());
  }

  // Empties the tmpfs and lays out a board whose log is `log`, with the
  // bulletins of an earlier day and `fillerBytes` taken by another file.
  void layOut(const std::string& log, std::size_t fillerBytes) {
    for (const std::string& name : board_.files()) {
      std::filesystem::remove_all(board_.boardDir() / name);
    }
    const std::filesystem::path logPath = board_.root() / "CALLERS.LOG";
    std::ofstream(logPath, std::ios::binary) << log;
    board_.write("qtally.cfg", "b\r\ns\r\n" + logPath.string() + "\r\nTODAY.ANS\r\nTODAY.BUL\r\n");
    board_.write(BoardRun::kMono, BoardRun::kEarlierMono);
    board_.write(BoardRun::kAnsi, BoardRun::kEarlierAnsi);
    if (fillerBytes > 0) board_.write("FILLER", std::string(fillerBytes, 'f'));
  }

  bool mounted_ = false;
};

TEST_F(FullDiskTest, ADiskFillingUpWithTheDownloadListEndsTheRunAndKeepsTheBulletins) {
  // 6000 records of 15 bytes do not fit in what the tmpfs has left.
  layOut(callWithDownloads(BoardRun::kToday, std::vector<std::string>(6000, "DOOM19S.ZIP")), 0);
  const ProgramBoard::Result r = board_.run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors, "qtally: cannot write 'file1.dat' in '" +
                          std::filesystem::canonical(board_.boardDir()).string() +
                          "': No space left on device\n");
  EXPECT_EQ(board_.read(BoardRun::kMono), BoardRun::kEarlierMono);
  EXPECT_EQ(board_.read(BoardRun::kAnsi), BoardRun::kEarlierAnsi);
  EXPECT_EQ(temporaryFiles(board_.files()), std::vector<std::string>{});
  EXPECT_NE(r.screen.find("Today's Downloads = "), std::string::npos);
}

TEST_F(FullDiskTest, ADiskThatFillsUpAtAnyPointOfARunEndsItCleanlyOrNotAtAll) {
  // A run with a thinning pass on a disk with less room each time, a page at
  // a time: the disk runs full at the reset, the download list, the tally,
  // the thinning, the ranked file or the bulletins, and the run either ends
  // normally or fails with one message and the bulletins each as before or
  // complete.
  const std::string log = thinningLog();
  const DisplayRows rows = displayRows({{"F1000.ZIP", "2"}});
  const std::string mono = mono_bulletin::rankedBytes(rows);
  const std::string ansi = ansi_bulletin::rankedBytes(rows);
  const std::string full = ": No space left on device\n";
  bool workFileFailed = false;
  bool bulletinFailed = false;
  for (std::size_t pages = 0; pages <= 13; ++pages) {
    SCOPED_TRACE(std::to_string(pages) + " pages taken");
    layOut(log, pages * 4096);
    const ProgramBoard::Result r = board_.run();
    std::cout << "[ full     ] " << pages << " pages taken: exit " << r.status << " "
              << (r.errors.empty() ? std::string("\n") : r.errors);
    const std::string monoLeft = board_.read(BoardRun::kMono);
    const std::string ansiLeft = board_.read(BoardRun::kAnsi);
    EXPECT_EQ(temporaryFiles(board_.files()), std::vector<std::string>{});
    if (pages == 0) {
      EXPECT_EQ(r.status, 0) << r.errors;
    }
    if (r.status == 0) {
      EXPECT_EQ(r.errors, "");
      EXPECT_EQ(monoLeft, mono);
      EXPECT_EQ(ansiLeft, ansi);
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors.find('\n'), r.errors.size() - 1) << r.errors;
    EXPECT_EQ(r.errors.rfind("qtally: cannot ", 0), 0u) << r.errors;
    EXPECT_TRUE(r.errors.ends_with(full)) << r.errors;
    EXPECT_TRUE(monoLeft == BoardRun::kEarlierMono || monoLeft == mono);
    EXPECT_TRUE(ansiLeft == BoardRun::kEarlierAnsi || ansiLeft == ansi);
    if (ansiLeft == ansi) {
      EXPECT_EQ(monoLeft, mono);
    }
    if (r.errors.find(".dat' in '") != std::string::npos) workFileFailed = true;
    if (r.errors.find("TODAY.") != std::string::npos) bulletinFailed = true;
  }
  EXPECT_TRUE(workFileFailed);
  EXPECT_TRUE(bulletinFailed);
}

}  // namespace
}  // namespace qtally
